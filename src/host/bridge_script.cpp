/*
 * Builds the JavaScript text that gives a page window.__VANTOREL__, its end of the bridge: one
 * literal with the frame key written into it. A call leaves through invoke(), which packs command,
 * key, arguments and bytes into one JSON text, posts it to the host's message handler and settles
 * a Promise with the parsed answer or with bytes fetched in parts. Channel messages come the other
 * way: deliver() finds the callback by its id, and Channel hands the envelopes on in index order.
 * alert, confirm and links to a new window end in invoke() too. Field names and markers in the
 * script must match what the C++ side parses.
 */
#include "host/host_app.h"

namespace vantorel::host {

namespace {
// Marks the place in the script where the key goes. It must equal the text in the frameKey line
// character for character, and that line must hold its first occurrence: a mention further up,
// even in a script comment, would receive the key instead, frameKey would keep the mark, and the
// host would refuse the page's calls for carrying the wrong key.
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

  var ALPHABET = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';
  var CODES = new Uint8Array(64);
  for (var c = 0; c < 64; c++) CODES[c] = ALPHABET.charCodeAt(c);

  // Straight into ASCII codes and one decode: building a string of every byte
  // first and then btoa takes seconds for tens of megabytes.
  function toBase64(bytes) {
    if (typeof bytes.toBase64 === 'function') return bytes.toBase64();
    var n = bytes.length, out = new Uint8Array(Math.ceil(n / 3) * 4), o = 0, i = 0;
    for (; i + 2 < n; i += 3) {
      var v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
      out[o++] = CODES[v >> 18];
      out[o++] = CODES[(v >> 12) & 63];
      out[o++] = CODES[(v >> 6) & 63];
      out[o++] = CODES[v & 63];
    }
    if (i < n) {
      var rest = (bytes[i] << 16) | (i + 1 < n ? bytes[i + 1] << 8 : 0);
      out[o++] = CODES[rest >> 18];
      out[o++] = CODES[(rest >> 12) & 63];
      out[o++] = i + 1 < n ? CODES[(rest >> 6) & 63] : 61;
      out[o++] = 61;
    }
    return new TextDecoder('latin1').decode(out);
  }

  // A byte array argument travels as Base64 in a marked object (the host hands
  // it on as the same bytes), not as a JSON array of numbers.
  // The Base64 texts are spliced into the message text after JSON.stringify,
  // which would otherwise scan tens of megabytes for characters to escape.
  function compactBytes(args, blobs) {
    if (!args || typeof args !== 'object' || Array.isArray(args)) return args;
    var out = null;
    Object.keys(args).forEach(function (key) {
      var v = args[key];
      if (v instanceof ArrayBuffer) v = new Uint8Array(v);
      if (!(v instanceof Uint8Array || v instanceof Uint8ClampedArray)) return;
      if (!out) out = Object.assign({}, args);
      out[key] = { __vantorel_bytes__: '\u0000' + blobs.length };
      blobs.push(toBase64(new Uint8Array(v.buffer, v.byteOffset, v.byteLength)));
    });
    return out || args;
  }

  function spliceBytes(text, blobs) {
    if (!blobs.length) return text;
    return text.replace(/"__vantorel_bytes__":"\\u0000(\d+)"/g, function (_, n) {
      return '"__vantorel_bytes__":"' + blobs[Number(n)] + '"';
    });
  }

  var fetchOwn = window.fetch.bind(window);
  // Part after part (a megabyte each), so taking them in leaves frames between them; one buffer at the end.
  // A reply given up half-way is dropped, not left to wait for its time-out.
  function fetchKept(path) {
    var signal = AbortSignal.timeout ? AbortSignal.timeout(60000) : undefined;
    var parts = [], got = 0;
    function next() {
      return fetchOwn('vantorel://localhost' + path + '?from=' + got, { signal: signal, cache: 'no-store' }).then(function (res) {
        if (!res.ok) throw new Error('The reply could not be fetched (' + res.status + ')');
        var total = Number(res.headers.get('X-Reply-Size'));
        return res.arrayBuffer().then(function (part) {
          parts.push(new Uint8Array(part));
          got += part.byteLength;
          if (got < total && part.byteLength > 0) return next();
          if (parts.length === 1) return part;
          var whole = new Uint8Array(got), at = 0;
          parts.forEach(function (p) { whole.set(p, at); at += p.length; });
          return whole.buffer;
        });
      });
    }
    return next().catch(function (e) {
      fetchOwn('vantorel://localhost' + path + '?drop', { cache: 'no-store' }).catch(function () {});
      throw e;
    });
  }

  function invoke(cmd, args, options) {
    var msg = { cmd: String(cmd), key: frameKey };
    // A long list's reader takes the reply as bytes, fetched from the address the host keeps it at.
    var byAddress = !!(options && options.replyBytes);
    if (byAddress) msg.replyBy = 'address';
    var blobs = [];
    if (args instanceof ArrayBuffer) args = new Uint8Array(args);
    if (ArrayBuffer.isView(args)) msg.body = toBase64(new Uint8Array(args.buffer, args.byteOffset, args.byteLength));
    else if (args !== undefined) msg.args = compactBytes(args, blobs);
    var headers = options && options.headers;
    if (headers) {
      msg.headers = typeof Headers !== 'undefined' && headers instanceof Headers
        ? Object.fromEntries(headers.entries()) : Object.assign({}, headers);
    }
    var text;
    try {
      text = spliceBytes(JSON.stringify(msg), blobs);
    } catch (e) {
      return Promise.reject(String((e && e.message) || e));
    }
    return post(text).then(
      function (reply) {
        if (reply === undefined || reply === null) return null;
        return byAddress ? fetchKept(reply) : JSON.parse(reply);
      },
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
    // If the mark is gone, find() gives npos and replace() throws std::out_of_range, so a script
    // without its key is not handed out. The key lands between single quotes without escaping: it
    // must hold no quote, backslash or line break, which the hex digits of new_bridge_key()
    // fulfil. It may be longer or shorter than the mark; 0123abcd turns the line into var frameKey
    // = '0123abcd'. One occurrence is replaced, not every one.
    script.replace(script.find(kKeyMark), kKeyMark.size(), frame_key);
    // The text now contains the key itself, so it belongs in the top frame alone: a framed page
    // that received it could pass the check the bridge makes on each call. The key has to be the
    // same one that Bridge::require_key was given.
    return script;
}

}  // namespace vantorel::host
