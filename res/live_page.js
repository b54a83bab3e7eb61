// Swaps in each new picture without reloading the page, and says how fresh
// the shown one is. The markup works without it (a refresh every interval).
(function () {
  "use strict";
  var body = document.body;
  var link = document.getElementById("picture");
  var shown = link.querySelector("img");
  var fresh = document.getElementById("fresh");
  var interval = Math.max(1, Number(body.getAttribute("data-interval")) || 5);
  var statusFile = body.getAttribute("data-status");
  var statusScript = body.getAttribute("data-status-script");
  var imageName = body.getAttribute("data-image");
  var fromDisk = location.protocol === "file:";

  var status = null;      // the last status read
  var shownKey = null;    // the status "updated" and image of the shown picture
  var loading = false;
  var pictureAt = 0;      // when the page last got a picture without a status
  var lastBlind = 0;      // when it last fetched one without a status

  // The status file is small: read it often enough to follow the picture
  // within a fraction of the interval.
  var pollMs = Math.min(15, Math.max(1, interval / 4)) * 1000;

  function two(n) { return (n < 10 ? "0" : "") + n; }

  function clock(ms) {
    var d = new Date(ms), now = new Date();
    var time = two(d.getHours()) + ":" + two(d.getMinutes()) + ":" + two(d.getSeconds());
    if (d.toDateString() === now.toDateString()) return time;
    return d.getFullYear() + "-" + two(d.getMonth() + 1) + "-" + two(d.getDate()) + " " + time;
  }

  // "Mon 08:00" in the viewer's time, or "08:00" later today.
  function opening(ms) {
    var d = new Date(ms), now = new Date();
    var time = two(d.getHours()) + ":" + two(d.getMinutes());
    if (d.toDateString() === now.toDateString()) return time;
    return ["Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"][d.getDay()] + " " + time;
  }

  function ago(seconds) {
    if (seconds < 120) return seconds + " s ago";
    if (seconds < 7200) return Math.floor(seconds / 60) + " min ago";
    if (seconds < 172800) return Math.floor(seconds / 3600) + " h ago";
    return Math.floor(seconds / 86400) + " days ago";
  }

  function when(text) {
    var ms = text ? Date.parse(text) : NaN;
    return isNaN(ms) ? null : ms;
  }

  function describe(now) {
    if (!status) return pictureAt ? ["", "Picture loaded at " + clock(pictureAt)] : ["", ""];
    var updated = when(status.updated), since = when(status.since);
    var every = Math.max(1, Number(status.interval) || interval);
    if (status.state === "stopped") return ["stopped", since ? "Stopped at " + clock(since) : "Stopped"];
    if (status.state === "paused" && status.reason === "hours") {
      var back = when(status.back);
      return ["paused", back ? "Outside publishing hours, back at " + opening(back) : "Outside publishing hours"];
    }
    if (status.state === "paused") return ["paused", since ? "Paused since " + clock(since) : "Paused"];
    if (updated === null) return ["stale", "Waiting for the first picture"];
    if (status.state === "failing")
      return ["failing", "Not updated since " + clock(updated) + ": new pictures cannot be written"];
    // The picture is from before this start: its first one is still on its way.
    if (since !== null && updated < since && now - since <= 3 * every * 1000) return ["starting", "Starting"];
    var age = Math.max(0, Math.round((now - updated) / 1000));
    if (age > 3 * every) return ["stale", "Not updated since " + clock(updated)];
    return ["live", "Updated " + clock(updated) + " (" + ago(age) + ")"];
  }

  function showFreshness() {
    var d = describe(Date.now());
    if (fresh.getAttribute("data-state") !== d[0]) fresh.setAttribute("data-state", d[0]);
    if (fresh.textContent !== d[1]) fresh.textContent = d[1];
  }

  // Loads `url` off screen and swaps it in only once it is decoded, so the
  // shown picture is never blank, half drawn or broken.
  function loadPicture(url, done) {
    var next = new Image();
    var settled = false;
    function finish(ok) {
      if (settled) return;
      settled = true;
      if (ok && next.naturalWidth > 0) {
        next.id = shown.id;
        next.alt = shown.alt;
        link.replaceChild(next, shown);
        shown = next;
        link.href = url;
      }
      done(ok && next.naturalWidth > 0);
    }
    next.onerror = function () { finish(false); };
    next.onload = function () {
      if (next.decode) next.decode().then(function () { finish(true); }, function () { finish(false); });
      else finish(true);
    };
    next.src = url;
  }

  function fetchFor(key, url) {
    if (loading) return;
    loading = true;
    loadPicture(url, function (ok) {
      loading = false;
      if (ok) shownKey = key;
    });
  }

  function statusRead(data) {
    if (!data || typeof data !== "object") return statusFailed();
    status = data;
    if (status.interval > 0) interval = status.interval;
    var name = status.image || imageName;
    var key = status.updated + "|" + name;
    if (status.updated && key !== shownKey) fetchFor(key, encodeURI(name) + "?v=" + encodeURIComponent(status.updated));
    showFreshness();
  }

  // Without a status, a new picture is fetched every interval anyway.
  function statusFailed() {
    var now = Date.now();
    if (now - lastBlind < interval * 1000) return;
    lastBlind = now;
    if (loading) return;
    loading = true;
    loadPicture(encodeURI(imageName) + "?t=" + now, function (ok) {
      loading = false;
      if (ok && !status) pictureAt = Date.now();
      showFreshness();
    });
  }

  // From disk a page may not read files, but may load a script: the status
  // script beside the JSON calls quorvaneStatus(...).
  var pendingScript = null;
  window.quorvaneStatus = function (data) {
    if (pendingScript) pendingScript.answered = true;
    statusRead(data);
  };

  function readStatusScript() {
    if (pendingScript) return;
    var script = document.createElement("script");
    pendingScript = script;
    var timer = setTimeout(function () { script.onerror(); }, 10000);
    script.onload = script.onerror = function () {
      clearTimeout(timer);
      if (pendingScript !== script) return;
      pendingScript = null;
      if (script.parentNode) script.parentNode.removeChild(script);
      if (!script.answered) statusFailed();
    };
    script.src = encodeURI(statusScript) + "?t=" + Date.now();
    document.head.appendChild(script);
  }

  function readStatus() {
    if (fromDisk) return readStatusScript();
    if (!window.fetch) return statusFailed();
    fetch(encodeURI(statusFile) + "?t=" + Date.now(), { cache: "no-store" })
      .then(function (r) { return r.ok ? r.json() : null; })
      .then(function (data) { if (data) statusRead(data); else statusFailed(); },
            function () { statusFailed(); });
  }

  link.addEventListener("click", function (event) {
    event.preventDefault();
    body.classList.toggle("actual");
  });

  readStatus();
  setInterval(readStatus, pollMs);
  setInterval(showFreshness, 1000);
})();
