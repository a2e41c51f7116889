var plugin = vantor.embed({}, { width: 200, height: 100 });
console.log("read from standard input:", typeof plugin, plugin.GetLoginID());
vantor.destroy(plugin);
