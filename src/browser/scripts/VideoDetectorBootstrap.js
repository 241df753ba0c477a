// Runs in every frame before the page's own scripts: wraps fetch and XMLHttpRequest, and
// publishes the helpers that the end script uses. Reports go to the "videoDetector" handler,
// once per media key and document.
(function () {
    if (window.__videoDetectorBootstrapInjected) {
        return;
    }
    window.__videoDetectorBootstrapInjected = true;

    var THREADS_DOMAIN = 'threads.com';
    var THREADS_MEDIA_DOMAINS = ['cdninstagram.com', 'fbcdn.net'];

    if (!window.__reportedMediaKeys) {
        window.__reportedMediaKeys = Object.create(null);
    }

    function lower(value) {
        return String(value).toLowerCase();
    }

    function hostMatchesDomain(host, domain) {
        return host === domain || host.endsWith('.' + domain);
    }

    function resolveURL(value) {
        if (typeof value !== 'string' || value === '') {
            return '';
        }
        try {
            var base = document.baseURI || window.location.href;
            return new URL(value, base).toString();
        } catch (e) {
            return value;
        }
    }

    function hasPlaylistExtension(value) {
        var text = lower(value);
        return text.indexOf('.m3u8') !== -1 || text.indexOf('.m3u') !== -1;
    }

    function hasDirectVideoExtension(value) {
        var text = lower(value);
        return text.indexOf('.mp4') !== -1 || text.indexOf('.m4v') !== -1 ||
            text.indexOf('.mov') !== -1 || text.indexOf('.webm') !== -1;
    }

    function isThreadsPage() {
        try {
            return hostMatchesDomain(lower(window.location.hostname), THREADS_DOMAIN);
        } catch (e) {
            return false;
        }
    }

    function isKnownThreadsMediaHost(value) {
        try {
            var host = lower(new URL(resolveURL(value)).hostname);
            if (hostMatchesDomain(host, THREADS_DOMAIN)) {
                return true;
            }
            for (var i = 0; i < THREADS_MEDIA_DOMAINS.length; i++) {
                if (hostMatchesDomain(host, THREADS_MEDIA_DOMAINS[i])) {
                    return true;
                }
            }
            return false;
        } catch (e) {
            return false;
        }
    }

    // The first query parameter value (as parsed, then percent-decoded) that passes `test`,
    // resolved; the empty text when none does or the URL does not parse.
    function findInQuery(resolved, test) {
        try {
            var url = new URL(resolved);
            var entries = Array.from(url.searchParams.entries());
            for (var i = 0; i < entries.length; i++) {
                var value = entries[i][1];
                if (!value) {
                    continue;
                }
                var candidates = [value];
                try {
                    candidates.push(decodeURIComponent(value));
                } catch (e) {
                }
                for (var j = 0; j < candidates.length; j++) {
                    if (test(candidates[j])) {
                        return resolveURL(candidates[j]);
                    }
                }
            }
            return '';
        } catch (e) {
            return '';
        }
    }

    function extractByExtension(value, test) {
        var resolved = resolveURL(value);
        if (!resolved) {
            return '';
        }
        if (test(resolved)) {
            return resolved;
        }
        return findInQuery(resolved, test);
    }

    function extractPlaylistURL(value) {
        return extractByExtension(value, hasPlaylistExtension);
    }

    function originalRequestCarriesPlaylistReference(value) {
        var resolved = resolveURL(value);
        if (!resolved || hasPlaylistExtension(resolved)) {
            return false;
        }
        return findInQuery(resolved, hasPlaylistExtension) !== '';
    }

    function extractDirectVideoURL(value) {
        return extractByExtension(value, hasDirectVideoExtension);
    }

    function isVideoContentType(type) {
        var text = lower(type || '');
        return text.indexOf('video/') !== -1 || text.indexOf('mp4') !== -1 ||
            text.indexOf('webm') !== -1 || text.indexOf('quicktime') !== -1;
    }

    function isPotentialPlaylistContentType(type) {
        var text = lower(type || '');
        return text.indexOf('application/vnd.apple.mpegurl') !== -1 || text.indexOf('text/plain') !== -1;
    }

    function looksLikeMediaRequest(src, type) {
        if (extractPlaylistURL(src) !== '') {
            return true;
        }
        if (!type) {
            return false;
        }
        var text = lower(type);
        return text.indexOf('mpegurl') !== -1 || text.indexOf('x-mpegurl') !== -1 ||
            text.indexOf('vnd.apple.mpegurl') !== -1;
    }

    function getPagePoster() {
        try {
            var og = document.querySelector('meta[property="og:image"]');
            var content = og ? og.getAttribute('content') : '';
            if (content) {
                return resolveURL(content);
            }
            var twitter = document.querySelector('meta[name="twitter:image"]');
            content = twitter ? twitter.getAttribute('content') : '';
            if (content) {
                return resolveURL(content);
            }
        } catch (e) {
        }
        return '';
    }

    function normalizeMediaKey(resolvedURL) {
        try {
            var url = new URL(resolvedURL);
            var path = lower(url.pathname);
            if (path.indexOf('.m3u8') !== -1 || path.indexOf('.m3u') !== -1) {
                return url.origin + url.pathname;
            }
        } catch (e) {
        }
        return resolvedURL;
    }

    function reportMedia(src, type, source, poster) {
        var resolved = resolveURL(src);
        if (!resolved || resolved === 'about:blank') {
            return;
        }
        var key = normalizeMediaKey(resolved);
        if (!window.__reportedMediaKeys) {
            window.__reportedMediaKeys = Object.create(null);
        }
        if (window.__reportedMediaKeys[key]) {
            return;
        }
        window.__reportedMediaKeys[key] = true;
        try {
            var message = {
                src: resolved,
                type: type ? String(type) : '',
                source: source || 'videoTag'
            };
            var posterURL = poster ? resolveURL(poster) : '';
            if (!posterURL) {
                posterURL = getPagePoster();
            }
            if (posterURL) {
                message.poster = posterURL;
            }
            window.webkit.messageHandlers.videoDetector.postMessage(message);
        } catch (e) {
        }
    }

    function reportNetworkMedia(src, type, source) {
        var contentType = type || '';
        if (extractPlaylistURL(src) !== '' || looksLikeMediaRequest(src, contentType)) {
            // A playlist named only inside a query parameter makes the request a candidate;
            // the request's own URL is what is reported.
            var url;
            if (originalRequestCarriesPlaylistReference(src)) {
                url = resolveURL(src) || src;
            } else {
                url = extractPlaylistURL(src) || src;
            }
            reportMedia(url, contentType, source || 'networkFetch', '');
            return;
        }
        if (isPotentialPlaylistContentType(contentType)) {
            reportMedia(src, contentType, source || 'networkFetch', '');
            return;
        }
        if ((isThreadsPage() || isKnownThreadsMediaHost(src)) &&
            (extractDirectVideoURL(src) !== '' || isVideoContentType(contentType))) {
            var threadsSource = (!source || source === 'networkFetch' || source === 'networkXHR')
                ? 'threadsNetwork' : source;
            reportMedia(extractDirectVideoURL(src) || src, contentType, threadsSource, '');
        }
    }

    window.__videoDetectorResolveURL = resolveURL;
    window.__videoDetectorReportMedia = reportMedia;
    window.__videoDetectorReportNetworkMedia = reportNetworkMedia;
    window.__videoDetectorExtractPlaylistURL = extractPlaylistURL;
    window.__videoDetectorExtractDirectVideoURL = extractDirectVideoURL;
    window.__videoDetectorIsThreadsPage = isThreadsPage;
    window.__videoDetectorIsKnownThreadsMediaHost = isKnownThreadsMediaHost;

    if (typeof window.fetch === 'function' && !window.__videoDetectorFetchWrapped) {
        window.__videoDetectorFetchWrapped = true;
        var previousFetch = window.fetch;
        window.fetch = function (input, init) {
            var requestURL = '';
            try {
                if (typeof Request !== 'undefined' && input instanceof Request) {
                    requestURL = input.url;
                } else if (typeof input === 'string') {
                    requestURL = input;
                } else if (input && input.url) {
                    requestURL = String(input.url);
                }
                if (!requestURL && init && typeof init.url === 'string') {
                    requestURL = init.url;
                }
            } catch (e) {
            }
            return previousFetch.apply(this, arguments).then(function (response) {
                try {
                    var contentType = '';
                    try {
                        contentType = (response && response.headers && response.headers.get('content-type')) || '';
                    } catch (e) {
                    }
                    reportNetworkMedia((response && response.url) || requestURL, contentType, 'networkFetch');
                } catch (e) {
                }
                return response;
            });
        };
    }

    if (typeof XMLHttpRequest !== 'undefined' && !window.__videoDetectorXHRWrapped) {
        window.__videoDetectorXHRWrapped = true;
        var proto = XMLHttpRequest.prototype;
        var previousOpen = proto.open;
        var previousSend = proto.send;
        proto.open = function (method, url) {
            try {
                this.__videoDetectorURL = (url === undefined || url === null) ? '' : String(url);
            } catch (e) {
            }
            return previousOpen.apply(this, arguments);
        };
        proto.send = function () {
            try {
                if (!this.__videoDetectorListenerAttached) {
                    var request = this;
                    request.addEventListener('readystatechange', function () {
                        if (request.readyState !== 4) {
                            return;
                        }
                        try {
                            var contentType = '';
                            try {
                                contentType = request.getResponseHeader('Content-Type') || '';
                            } catch (e) {
                                contentType = '';
                            }
                            reportNetworkMedia(request.responseURL || request.__videoDetectorURL || '', contentType, 'networkXHR');
                        } catch (e) {
                        }
                    });
                    this.__videoDetectorListenerAttached = true;
                }
            } catch (e) {
            }
            return previousSend.apply(this, arguments);
        };
    }
})();
