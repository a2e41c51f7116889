// A page that does not compile: the console names the file and the line.
var plugin = vantor.embed({});
var = 3;
