console.log("a page that embeds nothing");
