/*
 * Hands the process to run(), which ends it without returning here.
 */
#include "host/host_app.h"

int main() { vantorel::host::run(); }
