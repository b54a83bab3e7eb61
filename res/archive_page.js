// The archive's page: pick a day, scrub through its pictures with the
// slider or the arrow keys, play them as a time-lapse. The indexes come as
// JSON over HTTP and as scripts from disk, where a page may load a script
// but not read a file.
(function () {
  "use strict";
  var daySelect = document.getElementById("day");
  var playButton = document.getElementById("play");
  var speedSelect = document.getElementById("speed");
  var scrub = document.getElementById("scrub");
  var when = document.getElementById("when");
  var open = document.getElementById("open");
  var empty = document.getElementById("empty");
  var fromDisk = location.protocol === "file:";

  var pictures = [];  // names of the day shown, oldest first
  var day = "";
  var timer = null;
  var picture = null;

  // The newest read of each kind wins: its function is the one a script calls.
  function read(jsonName, scriptName, callback, use) {
    var answered = false;
    window[callback] = function (data) { answered = true; use(data); };
    function viaScript() {
      var script = document.createElement("script");
      script.onload = script.onerror = function () {
        if (script.parentNode) script.parentNode.removeChild(script);
        if (!answered) use(null);
      };
      script.src = encodeURI(scriptName) + "?t=" + Date.now();
      document.head.appendChild(script);
    }
    if (fromDisk || !window.fetch) return viaScript();
    fetch(encodeURI(jsonName) + "?t=" + Date.now(), { cache: "no-store" })
      .then(function (r) { return r.ok ? r.json() : null; })
      .then(function (data) { if (data) { answered = true; use(data); } else viaScript(); }, viaScript);
  }

  function label(name) {
    var t = name.slice(0, 8).split("-").join(":");
    return day + " " + t + " \u00b7 " + (Number(scrub.value) + 1) + " of " + pictures.length;
  }

  function show(index) {
    if (!pictures.length) return;
    index = Math.max(0, Math.min(pictures.length - 1, index));
    scrub.value = String(index);
    var name = pictures[index];
    var src = encodeURIComponent(day) + "/" + encodeURIComponent(name);
    if (!picture) {
      picture = document.createElement("img");
      picture.alt = "An archived picture";
      open.appendChild(picture);
    }
    if (picture.getAttribute("src") !== src) picture.setAttribute("src", src);
    open.href = src;
    open.setAttribute("data-name", name);
    when.textContent = label(name);
  }

  function stop() {
    if (timer) clearInterval(timer);
    timer = null;
    playButton.textContent = "Play";
    playButton.setAttribute("aria-pressed", "false");
  }

  function play() {
    if (!pictures.length) return;
    if (Number(scrub.value) >= pictures.length - 1) show(0);
    var perSecond = Math.max(1, Number(speedSelect.value) || 5);
    playButton.textContent = "Pause";
    playButton.setAttribute("aria-pressed", "true");
    if (timer) clearInterval(timer);
    timer = setInterval(function () {
      var next = Number(scrub.value) + 1;
      if (next >= pictures.length) return stop();
      show(next);
    }, 1000 / perSecond);
  }

  function dayRead(data) {
    // An answer for a day picked before the one now shown.
    if (data && data.day && data.day !== day) return;
    pictures = data && data.pictures && data.pictures.length ? data.pictures.slice() : [];
    scrub.max = String(Math.max(0, pictures.length - 1));
    scrub.disabled = !pictures.length;
    playButton.disabled = !pictures.length;
    empty.hidden = pictures.length > 0;
    open.hidden = !pictures.length;
    if (!pictures.length) when.textContent = day ? day + ": no pictures" : "";
    // The newest first: what one looks back from.
    show(pictures.length - 1);
    document.body.setAttribute("data-ready", day);
  }

  function pickDay(name) {
    stop();
    day = name;
    if (location.hash !== "#" + name && history.replaceState) history.replaceState(null, "", "#" + name);
    read(name + "/index.json", name + "/index.js", "quorvaneArchiveDay", dayRead);
  }

  function daysRead(data) {
    var days = data && data.days ? data.days.slice().reverse() : [];
    daySelect.textContent = "";
    days.forEach(function (d) {
      var option = document.createElement("option");
      option.value = option.textContent = d;
      daySelect.appendChild(option);
    });
    var wanted = location.hash.slice(1);
    if (days.indexOf(wanted) >= 0) daySelect.value = wanted;
    if (days.length) pickDay(daySelect.value);
    else { empty.hidden = false; document.body.setAttribute("data-ready", ""); }
  }

  daySelect.addEventListener("change", function () { pickDay(daySelect.value); });
  scrub.addEventListener("input", function () { stop(); show(Number(scrub.value)); });
  playButton.addEventListener("click", function () { if (timer) stop(); else play(); });
  speedSelect.addEventListener("change", function () { if (timer) play(); });
  document.addEventListener("keydown", function (event) {
    var target = event.target;
    // The slider and the lists move by themselves.
    if (target === scrub || target === daySelect || target === speedSelect) return;
    var steps = { ArrowLeft: -1, ArrowRight: 1, PageUp: -10, PageDown: 10 };
    if (event.key in steps) {
      stop();
      show(Number(scrub.value) + steps[event.key]);
    } else if (event.key === "Home" || event.key === "End") {
      stop();
      show(event.key === "Home" ? 0 : pictures.length - 1);
    } else if (event.key === " " && target === document.body) {
      if (timer) stop(); else play();
    } else {
      return;
    }
    event.preventDefault();
  });

  read("days.json", "days.js", "quorvaneArchiveDays", daysRead);
})();
