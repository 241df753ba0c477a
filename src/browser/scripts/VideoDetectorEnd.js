// Runs in every frame once the document is parsed: scans media elements, JW Player instances
// and the Threads feed, now and whenever the page changes, plays, is clicked or shown again.
(function () {
    if (window.__videoDetectorEndInjected) {
        return;
    }
    window.__videoDetectorEndInjected = true;
    if (!window.__reportedMediaKeys) {
        window.__reportedMediaKeys = Object.create(null);
    }

    function normalizeMediaKey(url) {
        try {
            var parsed = new URL(url);
            var path = parsed.pathname.toLowerCase();
            if (path.indexOf('.m3u8') !== -1 || path.indexOf('.m3u') !== -1) {
                return parsed.origin + parsed.pathname;
            }
        } catch (e) {
        }
        return url;
    }

    // Stand-ins for a document in which the bootstrap did not run: no URL resolution, no page
    // preview image, no Threads handling.
    function fallbackReportMedia(src, type, source, poster) {
        if (!src || src === 'about:blank') {
            return;
        }
        var url = String(src);
        var key = normalizeMediaKey(url);
        if (!window.__reportedMediaKeys) {
            window.__reportedMediaKeys = Object.create(null);
        }
        if (window.__reportedMediaKeys[key]) {
            return;
        }
        window.__reportedMediaKeys[key] = true;
        try {
            var message = { src: url, type: type ? String(type) : '', source: source || 'videoTag' };
            if (poster) {
                message.poster = String(poster);
            }
            window.webkit.messageHandlers.videoDetector.postMessage(message);
        } catch (e) {
        }
    }

    function published(name, fallback) {
        return typeof window[name] === 'function' ? window[name] : fallback;
    }

    var reportMedia = published('__videoDetectorReportMedia', fallbackReportMedia);
    var extractPlaylistURL = published('__videoDetectorExtractPlaylistURL', function () { return ''; });
    var extractDirectVideoURL = published('__videoDetectorExtractDirectVideoURL', function (value) { return value; });
    var isThreadsPage = published('__videoDetectorIsThreadsPage', function () { return false; });
    var isKnownThreadsMediaHost = published('__videoDetectorIsKnownThreadsMediaHost', function () { return false; });

    function isMediaElement(el) {
        return !!el && (el.tagName === 'VIDEO' || el.tagName === 'AUDIO');
    }

    function scanElement(el, source) {
        if (!isMediaElement(el)) {
            return;
        }
        var reportSource = source || 'videoTag';
        var poster = el.poster || '';
        var type = el.type || '';
        try {
            var current = el.currentSrc || '';
            if (current) {
                reportMedia(current, type, reportSource, poster);
            }
            var src = el.src || '';
            if (src && src !== current) {
                reportMedia(src, type, reportSource, poster);
            }
            var sources = el.querySelectorAll('source');
            for (var i = 0; i < sources.length; i++) {
                if (sources[i].src) {
                    reportMedia(sources[i].src, sources[i].type || '', 'sourceTag', poster);
                }
            }
        } catch (e) {
        }
        if (el.tagName !== 'VIDEO') {
            return;
        }
        try {
            var attributes = el.attributes;
            for (var j = 0; j < attributes.length; j++) {
                var value = attributes[j].value;
                if (!value) {
                    continue;
                }
                var found = extractPlaylistURL(value) || extractDirectVideoURL(value);
                if (found) {
                    reportMedia(found, type, reportSource, poster);
                }
            }
        } catch (e) {
        }
    }

    function reportSourceElement(el, source) {
        reportMedia(el.src, el.type || '', 'sourceTag', '');
        if (el.parentElement) {
            scanElement(el.parentElement, source);
        }
    }

    function scanNode(node, source) {
        if (!node || node.nodeType !== 1) {
            return;
        }
        try {
            if (isMediaElement(node)) {
                scanElement(node, source);
            } else if (node.tagName === 'SOURCE' && node.src) {
                reportSourceElement(node, source);
            }
            var media = node.querySelectorAll('video, audio');
            for (var i = 0; i < media.length; i++) {
                scanElement(media[i], source);
            }
            var sources = node.querySelectorAll('source');
            for (var j = 0; j < sources.length; j++) {
                if (sources[j].src) {
                    reportSourceElement(sources[j], source);
                }
            }
        } catch (e) {
        }
    }

    function reportJWItem(item) {
        if (!item) {
            return;
        }
        if (item.file) {
            reportMedia(item.file, item.type || '', 'jwplayer', '');
        }
        if (Array.isArray(item.sources)) {
            for (var i = 0; i < item.sources.length; i++) {
                var entry = item.sources[i];
                if (entry && entry.file) {
                    reportMedia(entry.file, entry.type || '', 'jwplayer', '');
                }
            }
        }
    }

    function reportJWPlayer(player) {
        if (!player || typeof player.getPlaylistItem !== 'function') {
            return;
        }
        reportJWItem(player.getPlaylistItem());
        if (typeof player.getPlaylist === 'function') {
            var list = player.getPlaylist();
            if (Array.isArray(list)) {
                for (var i = 0; i < list.length; i++) {
                    reportJWItem(list[i]);
                }
            }
        }
    }

    function scanJWPlayers() {
        if (typeof window.jwplayer !== 'function') {
            return;
        }
        try {
            reportJWPlayer(window.jwplayer());
        } catch (e) {
        }
        var elements = document.querySelectorAll('[id]');
        for (var i = 0; i < elements.length; i++) {
            try {
                if (elements[i].id) {
                    reportJWPlayer(window.jwplayer(elements[i].id));
                }
            } catch (e) {
            }
        }
    }

    function scanThreadsFeed() {
        if (!isThreadsPage()) {
            return;
        }
        try {
            var media = document.querySelectorAll('article video, article source, video');
            for (var i = 0; i < media.length; i++) {
                var el = media[i];
                if (el.tagName === 'SOURCE') {
                    if (el.src) {
                        reportMedia(el.src, el.type || '', 'threadsFeed', '');
                        if (el.parentElement) {
                            scanElement(el.parentElement, 'threadsFeed');
                        }
                    }
                } else if (isMediaElement(el)) {
                    scanElement(el, 'threadsFeed');
                }
            }
            var links = document.querySelectorAll('article a[href], article [data-video-src], article [data-src]');
            for (var j = 0; j < links.length; j++) {
                var link = links[j];
                var raw = link.tagName === 'A'
                    ? link.href
                    : (link.getAttribute('data-video-src') || link.getAttribute('data-src') || '');
                if (!raw) {
                    continue;
                }
                var direct = extractDirectVideoURL(raw);
                if (direct || isKnownThreadsMediaHost(raw)) {
                    reportMedia(direct || raw, '', 'threadsFeed', '');
                }
            }
        } catch (e) {
        }
    }

    function scanAll(source) {
        try {
            var media = document.querySelectorAll('video, audio');
            for (var i = 0; i < media.length; i++) {
                scanElement(media[i], source);
            }
        } catch (e) {
        }
        scanJWPlayers();
        scanThreadsFeed();
    }

    // One pending scan per document: each scheduling replaces the one before.
    var pendingScan = null;
    function scheduleScan(delay, source, node) {
        if (pendingScan !== null) {
            clearTimeout(pendingScan);
        }
        pendingScan = setTimeout(function () {
            pendingScan = null;
            if (node) {
                scanNode(node, source);
            } else {
                scanAll(source);
            }
        }, delay);
    }

    function scheduleFocusedScan() {
        [60, 250, 800, 1600, 3000].forEach(function (delay) {
            setTimeout(function () { scanAll('periodicScan'); }, delay);
        });
    }

    ['loadstart', 'loadedmetadata', 'loadeddata', 'canplay', 'play', 'playing'].forEach(function (name) {
        document.addEventListener(name, function (event) {
            if (isMediaElement(event.target)) {
                scanElement(event.target, 'videoTag');
            }
        }, true);
    });
    ['click', 'pointerdown'].forEach(function (name) {
        document.addEventListener(name, scheduleFocusedScan, true);
    });
    window.addEventListener('scroll', function () {
        if (isThreadsPage()) {
            scheduleScan(120, 'threadsFeed');
        }
    }, { passive: true });
    document.addEventListener('visibilitychange', function () {
        if (document.visibilityState === 'visible') {
            scheduleScan(100, 'periodicScan');
        }
    }, true);
    window.addEventListener('pageshow', function () {
        scheduleScan(0, 'periodicScan');
    }, true);
    if (document.readyState === 'loading') {
        document.addEventListener('DOMContentLoaded', function () {
            scheduleScan(0, 'periodicScan');
        }, { once: true });
    } else {
        scheduleScan(0, 'periodicScan');
    }

    try {
        var observer = new MutationObserver(function (mutations) {
            for (var i = 0; i < mutations.length; i++) {
                var mutation = mutations[i];
                if (mutation.type === 'childList') {
                    for (var j = 0; j < mutation.addedNodes.length; j++) {
                        scheduleScan(80, 'periodicScan', mutation.addedNodes[j]);
                    }
                } else if (mutation.type === 'attributes' && mutation.target && mutation.target.nodeType === 1) {
                    scheduleScan(40, 'periodicScan', mutation.target);
                }
            }
        });
        observer.observe(document.documentElement, {
            childList: true, subtree: true, attributes: true, attributeFilter: ['src', 'poster', 'type']
        });
    } catch (e) {
    }
})();
