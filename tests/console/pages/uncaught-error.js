// A page whose call the plug-in refuses, uncaught: message with file and line,
// exit code 1, and what the page made is still cleaned up.
var plugin = vantor.embed({});
plugin.AddEventListener("StateChanged", function () {});
console.log("calling ConnectRealVideo without arguments");
plugin.ConnectRealVideo();
console.log("not reached");
