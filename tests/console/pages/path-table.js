// File and folder paths handed to the plug-in, one call each. Every path that must be refused
// names a "never-reached" file behind a backslash, so that the control library's journal
// shows at once whether one reached it.
var plugin = vantor.embed({});
var download = [0, "2024-01-01 00:00:00", "2024-01-01 01:00:00"];
var cases = [
  ["ReadFile", ["C:\\allowed\\a.txt"]],
  ["ReadFile", ["c:/ALLOWED/sub/b.txt"]],
  ["WriteFile", ["C:\\allowed\\sub", "note.txt", "text"]],
  ["SetConfigPath", [1, "D:\\media\\clips"]],
  ["DownloadByTime", download.concat(["D:\\media\\clips\\a.mp4", ""])],
  ["ReadFile", ["\\\\attacker.example\\share\\never-reached"]],
  ["ReadFile", ["//attacker.example/share\\never-reached"]],
  ["ReadFile", ["\\\\?\\C:\\allowed\\never-reached"]],
  ["ReadFile", ["\\\\.\\C:\\allowed\\never-reached"]],
  ["ReadFile", ["C:\\allowed\\..\\never-reached"]],
  ["ReadFile", ["C:\\allowed\\sub\\..\\..\\Windows\\never-reached"]],
  ["ReadFile", ["C:\\allowed\\\uFF0E\uFF0E\\never-reached"]],
  ["ReadFile", ["C:\\allowedness\\never-reached"]],
  ["ReadFile", ["sub\\never-reached"]],
  ["ReadFile", ["C:\\allowed\\NUL\\never-reached"]],
  ["WriteFile", ["C:\\allowed", "..\\..\\never-reached.bat", "x"]],
  ["WriteFile", ["C:\\Windows\\never-reached", "x.txt", "x"]],
  ["SetConfigPath", [1, "\\\\attacker.example\\c\\never-reached"]],
  ["OpenAudioFile", ["C:\\Windows\\Media\\never-reached.wav"]],
  ["SetFilename", ["\\\\attacker.example\\never-reached.jpg"]],
  ["DownloadByRecordFile", ["rec.dav", "", "C:\\outside\\never-reached.dav"]],
  ["DownloadByTime", download.concat(["D:\\media\\clips\\..\\never-reached.mp4", ""])],
];
cases.forEach(function (entry, index) {
  var what = index + " " + entry[0];
  try {
    plugin[entry[0]].apply(plugin, entry[1]);
    console.log(what + ": reached the module");
  } catch (error) {
    var refused = error.message.indexOf("--allow-folder") >= 0;
    console.log(what + ": " + (refused ? error.message.replace(/^.* refused: /, "refused, ") : "reached the module"));
  }
});
vantor.destroy(plugin);
