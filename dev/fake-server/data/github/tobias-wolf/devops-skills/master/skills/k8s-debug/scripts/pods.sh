#!/bin/sh
kubectl get pods --all-namespaces | grep -v Running
