#include "host/host_app.h"

namespace vantorel::host {

namespace {
constexpr std::string_view kKeyMark = "@@FRAME_KEY@@";
}

// Injected at document start into the top frame of the app's pages, with the key that
// the host asks of every call.
std::string bridge_user_script(std::string_view frame_key) {
    std::string script(R"JS((function () {
  'use strict';
  if (window.__VANTOREL__) return;
  var handlers = window.webkit && window.webkit.messageHandlers;
  var handler = handlers && handlers.vantorel;
  if (!handler) return;
  var post = handler.postMessage.bind(handler);
  var frameKey = '@@FRAME_KEY@@';
  var callbacks = new Map();

  function newId() {
    var a = new Uint32Array(2);
    crypto.getRandomValues(a);
    return (a[0] & 0x1fffff) * 4294967296 + a[1];
  }

  function toBase64(bytes) {
    var s = '';
    for (var i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa(s);
  }

  function invoke(cmd, args, options) {
    var msg = { cmd: String(cmd), key: frameKey };
    if (args instanceof ArrayBuffer) args = new Uint8Array(args);
    if (ArrayBuffer.isView(args)) msg.body = toBase64(new Uint8Array(args.buffer, args.byteOffset, args.byteLength));
    else if (args !== undefined) msg.args = args;
    var headers = options && options.headers;
    if (headers) {
      msg.headers = typeof Headers !== 'undefined' && headers instanceof Headers
        ? Object.fromEntries(headers.entries()) : Object.assign({}, headers);
    }
    var text;
    try {
      text = JSON.stringify(msg);
    } catch (e) {
      return Promise.reject(String((e && e.message) || e));
    }
    return post(text).then(
      function (reply) { return reply === undefined || reply === null ? null : JSON.parse(reply); },
      function (e) { throw e && typeof e.message === 'string' ? e.message : String(e); });
  }

  function transformCallback(callback, once) {
    var id = newId();
    callbacks.set(id, function (payload) {
      if (once) callbacks.delete(id);
      if (callback) callback(payload);
    });
    return id;
  }

  function unregisterCallback(id) { callbacks.delete(id); }

  function deliver(id, payload) {
    var cb = callbacks.get(id);
    if (cb) cb(payload);
  }

  // Messages carry a running index; early ones wait for their turn.
  class Channel {
    constructor(onmessage) {
      this._next = 0;
      this._early = new Map();
      this.onmessage = onmessage || function () {};
      var self = this;
      this.id = transformCallback(function (envelope) { self._receive(envelope); });
    }
    _receive(envelope) {
      if (envelope.index !== this._next) {
        this._early.set(envelope.index, envelope);
        return;
      }
      this._take(envelope);
      while (this._early.has(this._next)) {
        var e = this._early.get(this._next);
        this._early.delete(this._next);
        this._take(e);
      }
    }
    _take(envelope) {
      this._next++;
      if (envelope.end) {
        unregisterCallback(this.id);
        return;
      }
      this.onmessage(envelope.message);
    }
    toJSON() { return '__CHANNEL__:' + this.id; }
  }

  Object.defineProperty(window, '__VANTOREL__', {
    value: Object.freeze({
      invoke: invoke,
      transformCallback: transformCallback,
      registerCallback: function (callback) { return transformCallback(callback, false); },
      unregisterCallback: unregisterCallback,
      Channel: Channel,
      __deliver: deliver,
    }),
    writable: false,
    configurable: false,
  });

  // Native message boxes: alert is not waited for; confirm answers a Promise of a boolean.
  window.alert = function (message) {
    invoke('plugin:dialog|message', { message: message === undefined ? '' : String(message) })
      .catch(function (e) { console.error(e); });
  };
  window.confirm = function (message) {
    return invoke('plugin:dialog|confirm', { message: message === undefined ? '' : String(message) });
  };

  // Links that open a new window go to the system browser instead.
  var external = /^((mailto:\w+)|(tel:\w+)|(https?:\/\/\w+)).+/;
  window.addEventListener('click', function (event) {
    if (event.defaultPrevented || event.button !== 0) return;
    var start = event.target;
    var link = start && start.closest ? start.closest('a') : null;
    if (!link || link.target !== '_blank' || !external.test(link.href)) return;
    event.preventDefault();
    invoke('plugin:shell|open', { path: link.href }).catch(function (e) { console.error(e); });
  });
})();
)JS");
    script.replace(script.find(kKeyMark), kKeyMark.size(), frame_key);
    return script;
}

}  // namespace vantorel::host
