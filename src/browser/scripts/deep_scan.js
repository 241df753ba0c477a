(function () {
  var MAX_DEPTH = 3;
  var results = [];
  var seen = {};

  function addResult(sourceType, url, depth, parentFrameURL, tagName, attributes) {
    if (!url || url === 'about:blank') return;
    var key = url + '|' + depth;
    if (seen[key]) return;
    seen[key] = true;
    results.push({
      sourceType: sourceType,
      url: url,
      depth: depth,
      parentFrameURL: parentFrameURL,
      tagName: tagName,
      attributes: attributes || {}
    });
  }

  function resolveURL(value, baseURI) {
    if (typeof value !== 'string' || value === '') return '';
    try {
      return new URL(value, baseURI || window.location.href).href;
    } catch (e) {
      return value;
    }
  }

  var DATA_NAMES = ['data-src', 'data-video-src', 'data-url', 'data-file', 'data-hls', 'data-mp4'];

  function getAttributes(el) {
    var attrs = {};
    try {
      if (el.id) attrs['id'] = el.id;
      if (typeof el.className === 'string' && el.className) attrs['class'] = el.className.substring(0, 200);
      var names = DATA_NAMES.concat(['type', 'poster']);
      for (var i = 0; i < names.length; i++) {
        var value = el.getAttribute(names[i]);
        if (value) attrs[names[i]] = value.substring(0, 500);
      }
      if (el.tagName === 'VIDEO' || el.tagName === 'AUDIO') {
        attrs['width'] = String(el.videoWidth || el.width || 0);
        attrs['height'] = String(el.videoHeight || el.height || 0);
        attrs['duration'] = String(el.duration || 0);
        attrs['paused'] = String(el.paused);
        attrs['readyState'] = String(el.readyState || 0);
      }
    } catch (e) {
    }
    return attrs;
  }

  function addJWItem(item, depth, parentURL) {
    if (!item) return;
    if (item.file) addResult('jwPlayer', item.file, depth, parentURL, 'JWPLAYER', { type: item.type || '' });
    if (item.sources && item.sources.length) {
      for (var i = 0; i < item.sources.length; i++) {
        var source = item.sources[i];
        if (source && source.file) addResult('jwPlayer', source.file, depth, parentURL, 'JWPLAYER', { type: source.type || '' });
      }
    }
  }

  function scanDocument(doc, depth, parentURL) {
    if (!doc || depth > MAX_DEPTH) return;
    var base;
    try {
      base = doc.baseURI || parentURL;
    } catch (e) {
      base = parentURL;
    }

    try {
      var media = doc.querySelectorAll('video, audio');
      for (var i = 0; i < media.length; i++) {
        var el = media[i];
        var attrs = getAttributes(el);
        var type = el.tagName === 'VIDEO' ? 'videoTag' : 'audioTag';
        var current = el.currentSrc ? resolveURL(el.currentSrc, base) : '';
        if (current) addResult(type, current, depth, parentURL, el.tagName, attrs);
        var src = el.getAttribute('src');
        if (src) {
          var resolved = resolveURL(src, base);
          if (resolved !== current) addResult(type, resolved, depth, parentURL, el.tagName, attrs);
        }
        var sources = el.querySelectorAll('source');
        for (var j = 0; j < sources.length; j++) {
          var s = sources[j].getAttribute('src');
          if (s) addResult('sourceTag', resolveURL(s, base), depth, parentURL, 'SOURCE', getAttributes(sources[j]));
        }
      }
    } catch (e) {
    }

    try {
      var win = doc.defaultView || window;
      if (typeof win.jwplayer === 'function') {
        try {
          var main = win.jwplayer();
          if (main && main.getPlaylistItem) addJWItem(main.getPlaylistItem(), depth, parentURL);
        } catch (e) {
        }
        var withIds = doc.querySelectorAll('[id]');
        for (var k = 0; k < withIds.length; k++) {
          var id = withIds[k].id;
          if (!id) continue;
          try {
            var player = win.jwplayer(id);
            if (player && player.getPlaylistItem) {
              addJWItem(player.getPlaylistItem(), depth, parentURL);
              if (player.getPlaylist) {
                var list = player.getPlaylist();
                if (list && list.length) {
                  for (var m = 0; m < list.length; m++) addJWItem(list[m], depth, parentURL);
                }
              }
            }
          } catch (e) {
          }
        }
      }
    } catch (e) {
    }

    try {
      var selector = DATA_NAMES.map(function (n) { return '[' + n + ']'; }).join(',');
      var tagged = doc.querySelectorAll(selector);
      var extensions = ['.m3u8', '.mp4', '.webm', '.mov', '.m3u', '.mpd'];
      for (var t = 0; t < tagged.length; t++) {
        var node = tagged[t];
        for (var n = 0; n < DATA_NAMES.length; n++) {
          var value = node.getAttribute(DATA_NAMES[n]);
          if (!value) continue;
          var named = false;
          for (var x = 0; x < extensions.length; x++) {
            if (value.indexOf(extensions[x]) !== -1) { named = true; break; }
          }
          if (named) addResult('dataAttribute', resolveURL(value, base), depth, parentURL, node.tagName, getAttributes(node));
        }
      }
    } catch (e) {
    }

    try {
      var frames = doc.querySelectorAll('iframe');
      for (var f = 0; f < frames.length; f++) {
        var frame = frames[f];
        var frameSrc = resolveURL(frame.src || frame.getAttribute('src') || '', base);
        var frameAttrs = getAttributes(frame);
        var inner = null;
        try {
          inner = frame.contentDocument || (frame.contentWindow && frame.contentWindow.document);
        } catch (e) {
          inner = null;
        }
        if (inner) {
          addResult('iframeSrc', frameSrc, depth, parentURL, 'IFRAME', frameAttrs);
          scanDocument(inner, depth + 1, frameSrc || parentURL);
        } else if (frameSrc) {
          addResult('iframeCrossOrigin', frameSrc, depth, parentURL, 'IFRAME', frameAttrs);
        }
      }
    } catch (e) {
    }
  }

  try {
    scanDocument(document, 0, window.location.href);
  } catch (e) {
  }
  return JSON.stringify(results);
})()
