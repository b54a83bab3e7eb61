// Fills the tiles from each PC's status file. Reads run a few at a time:
// tiles in view first, others when their news may have changed. Pictures
// load only for tiles in view.
(function () {
  'use strict';
  var grid = document.getElementById('grid');
  var filter = document.getElementById('filter');
  var count = document.getElementById('count');
  var look = document.getElementById('look');
  var statusName = grid.getAttribute('data-status');
  var statusScript = grid.getAttribute('data-status-script');
  // From disk a page may not read files, but may load a script: each PC's
  // status script beside its JSON calls quorvaneStatus(...), as for its own page.
  var fromDisk = location.protocol === 'file:';
  var PARALLEL = 8;          // status reads at once
  var VISIBLE_EVERY = 5000;  // a tile in view is read again after this
  var OTHERS_EVERY = 60000;  // ... one out of view after this, or before it may go stale
  var tiles = [];
  var running = 0;

  function element(tag, cls) {
    var e = document.createElement(tag);
    if (cls) e.className = cls;
    return e;
  }

  Array.prototype.forEach.call(grid.children, function (li) {
    var a = li.firstElementChild;
    var t = { li: li, a: a, folder: li.getAttribute('data-pc'), status: null, missing: false,
      readAt: 0, busy: false, inView: false, shown: '' };
    var pic = element('span', 'pic');
    t.img = element('img');
    t.img.alt = '';
    t.img.decoding = 'async';
    t.img.loading = 'lazy';
    // No broken-picture sign: the tile stays blank until a picture loads.
    t.img.onerror = function () {
      t.img.removeAttribute('src');
      t.shown = '';
      if (!t.full) { t.full = true; showPicture(t); }
    };
    pic.appendChild(t.img);
    var name = element('span', 'name');
    name.textContent = t.folder;
    var facts = element('span', 'facts');
    t.state = element('span', 'state');
    t.age = element('span', 'age');
    facts.appendChild(t.state);
    facts.appendChild(document.createTextNode(' '));
    facts.appendChild(t.age);
    t.area = element('span', 'area');
    facts.appendChild(t.area);
    a.textContent = '';
    a.appendChild(pic);
    a.appendChild(name);
    a.appendChild(facts);
    tiles.push(t);
  });

  function updatedMs(s) { var ms = Date.parse(s.updated); return isNaN(ms) ? 0 : ms; }
  function intervalMs(s) { return Math.max(1, Number(s.interval) || 1) * 1000; }

  // A grabbing PC with no new picture for three intervals is stale; one
  // whose own watch says its screen is blank or has not changed shows that.
  function condition(t, now) {
    var s = t.status;
    if (!s) return 'unknown';
    if (s.state === 'stopped' || s.state === 'paused' || s.state === 'failing') return s.state;
    if (!updatedMs(s)) return 'starting';
    if (now - updatedMs(s) > 3 * intervalMs(s)) return 'stale';
    if (s.screen === 'blank' || s.screen === 'unchanged') return s.screen;
    return 'live';
  }

  var words = { live: 'Live', stale: 'Not updated', stopped: 'Stopped', paused: 'Paused', failing: 'Failing',
    starting: 'No picture yet', unknown: '', blank: 'Blank', unchanged: 'Unchanged' };
  var needsLook = { stale: true, failing: true, blank: true, unchanged: true };

  function two(n) { return (n < 10 ? '0' : '') + n; }
  // "Unchanged since 11:40", in the viewer's own time.
  function stateWords(c, s) {
    if (c === 'paused' && s.reason === 'hours') return hoursWords(s);
    var since = Date.parse(s.screen_since);
    if (c !== 'unchanged' || isNaN(since)) return words[c];
    var d = new Date(since);
    return 'Unchanged since ' + two(d.getHours()) + ':' + two(d.getMinutes());
  }
  function shownBy(c) {
    if (filter.value === 'all') return true;
    if (filter.value === 'look') return !!needsLook[c];
    return c === filter.value;
  }

  // "Outside publishing hours, back at Mon 08:00" (the viewer's time).
  function hoursWords(s) {
    var ms = Date.parse(s.back);
    if (isNaN(ms)) return 'Outside publishing hours';
    var d = new Date(ms), pad = function (n) { return (n < 10 ? '0' : '') + n; };
    var day = d.toDateString() === new Date().toDateString() ? '' :
      ['Sun', 'Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat'][d.getDay()] + ' ';
    return 'Outside publishing hours, back at ' + day + pad(d.getHours()) + ':' + pad(d.getMinutes());
  }

  // The part of the screen a PC publishes, where it is not the whole:
  // "DP-1 \u00b7 1920x1080", "Region \u00b7 640x480", "DP-2 not connected".
  function areaWords(s) {
    var a = s.area;
    if (!a || typeof a.value !== 'string' || !a.value) return '';
    var size = Number(a.width) > 0 && Number(a.height) > 0 ? ' \u00b7 ' + a.width + 'x' + a.height : '';
    if (a.value.indexOf('monitor:') !== 0) return 'Region' + size;
    return size ? (a.monitor || a.value.slice(8)) + size : a.value.slice(8) + ' not connected';
  }

  function ago(ms) {
    var s = Math.max(0, Math.round(ms / 1000));
    if (s < 120) return s + ' s ago';
    if (s < 7200) return Math.round(s / 60) + ' min ago';
    if (s < 172800) return Math.round(s / 3600) + ' h ago';
    return Math.round(s / 86400) + ' d ago';
  }

  // The names as links: given encoded where a name is no text (bytes that
  // are not UTF-8), else encoded here.
  function pageHref(s) {
    if (typeof s.page_href === 'string' && s.page_href) return s.page_href;
    if (typeof s.page === 'string' && s.page) return encodeURIComponent(s.page);
    return encodeURIComponent(String(s.image || '').replace(/\.[^.\/]*$/, '') + '.html');
  }
  function imageHref(s) {
    return typeof s.image_href === 'string' && s.image_href ? s.image_href : encodeURIComponent(String(s.image));
  }

  function showPicture(t) {
    var s = t.status;
    if (!t.inView || !s || !s.image || !updatedMs(s)) return;
    // The small copy each PC keeps beside its image; the image itself where there is none.
    var name = t.full ? imageHref(s) : imageHref(s).replace(/\.[^.\/]*$/, '') + '-small.jpg';
    var src = t.folder + '/' + name + '?v=' + encodeURIComponent(s.updated);
    if (src === t.shown) return;
    t.shown = src;
    t.img.src = src;
  }

  function setText(e, text) { if (e.textContent !== text) e.textContent = text; }

  // Writes only what changed: with a thousand tiles a page-wide layout per
  // status read would be the page's whole cost.
  function renderTile(t, now) {
    var c = condition(t, now);
    t.condition = c;
    if (t.li.className !== c) t.li.className = c;
    var hidden = t.missing || !shownBy(c);
    if (t.li.hidden !== hidden) t.li.hidden = hidden;
    if (t.status && t.inView) {
      setText(t.state, stateWords(c, t.status));
      setText(t.age, updatedMs(t.status) ? ago(now - updatedMs(t.status)) : '');
      setText(t.area, areaWords(t.status));
    }
  }

  function renderCount() {
    var live = 0;
    var known = 0;
    var wrong = 0;
    tiles.forEach(function (t) {
      if (!t.status || t.missing) return;
      known++;
      if (t.condition === 'live') live++;
      if (needsLook[t.condition]) wrong++;
    });
    setText(count, live + ' of ' + known + ' live');
    setText(look, wrong + ' of ' + known + (wrong === 1 ? ' needs' : ' need') + ' a look');
  }

  function render() {
    var now = Date.now();
    tiles.forEach(function (t) { renderTile(t, now); });
    renderCount();
  }

  function due(t, now) {
    if (t.busy) return false;
    // A read that failed or found no status file (a PC not there yet, a
    // 403 for now) is tried again the next round, never sooner.
    if (!t.status || t.missing) return now - t.readAt >= VISIBLE_EVERY;
    if (t.inView) return now - t.readAt >= VISIBLE_EVERY;
    // Read again just before it would turn stale, so a live PC never shows so.
    var staleAt = updatedMs(t.status) + 3 * intervalMs(t.status) - intervalMs(t.status);
    return now - t.readAt >= OTHERS_EVERY || (t.status.state === 'grabbing' && now >= staleAt && now - t.readAt >= VISIBLE_EVERY);
  }

  // A status script calls this while it runs, the one running is its element.
  window.quorvaneStatus = function (data) {
    var script = document.currentScript;
    if (script) script.status = data;
  };

  function readScript(t) {
    return new Promise(function (resolve, reject) {
      var script = document.createElement('script');
      var timer = setTimeout(function () { done(false); }, 10000);
      // A script that is not there is a folder without a status, as a 404 is.
      function done(loaded) {
        clearTimeout(timer);
        script.onload = script.onerror = null;
        if (script.parentNode) script.parentNode.removeChild(script);
        if (script.status) resolve(script.status); else if (loaded === 'gone') resolve(null); else reject(new Error('no status'));
      }
      script.onload = function () { done(true); };
      script.onerror = function () { done('gone'); };
      script.src = t.folder + '/' + encodeURIComponent(statusScript) + '?t=' + Date.now();
      document.head.appendChild(script);
    });
  }

  function fetchStatus(t) {
    return fetch(t.folder + '/' + statusName + '?t=' + Date.now(), { cache: 'no-store' })
      .then(function (r) {
        if (r.status === 404 || r.status === 403) return null;
        if (!r.ok) throw new Error(r.status);
        return r.json();
      });
  }

  function read(t) {
    t.busy = true;
    running++;
    (fromDisk ? readScript(t) : fetchStatus(t))
      .then(function (s) {
        t.missing = s === null;
        if (t.missing) return;
        t.status = s;
        t.a.href = t.folder + '/' + pageHref(s);
        showPicture(t);
      }, function () { /* kept as it was; read again later */ })
      .then(function () {
        t.readAt = Date.now();
        t.busy = false;
        running--;
        renderTile(t, t.readAt);
        renderCount();
        pump();
      });
  }

  function pump() {
    var now = Date.now();
    var order = tiles.filter(function (t) { return t.inView; }).concat(tiles.filter(function (t) { return !t.inView; }));
    for (var i = 0; i < order.length && running < PARALLEL; i++) if (due(order[i], now)) read(order[i]);
  }

  if ('IntersectionObserver' in window) {
    var watcher = new IntersectionObserver(function (entries) {
      entries.forEach(function (e) {
        var t = tiles[Number(e.target.getAttribute('data-i'))];
        t.inView = e.isIntersecting;
        renderTile(t, Date.now());
        showPicture(t);
      });
      pump();
    }, { rootMargin: '100px' });
    tiles.forEach(function (t, i) { t.li.setAttribute('data-i', i); watcher.observe(t.li); });
  } else {
    tiles.forEach(function (t) { t.inView = true; });
  }

  filter.addEventListener('change', render);
  setInterval(function () { render(); pump(); }, 1000);
  render();
  pump();
})();
