// Map and Set for the page, which the script engine lacks, as globals of the page.
#include "vantorhost/console/Collections.h"

#include <cstdio>

#include "vantorhost/console/Engine.h"

namespace console {

namespace {

// Map and Set as browsers have them, in the engine's own language: insertion
// order, keys compared as SameValueZero, a deleted entry skipped by iterations
// that are under way. Text, number and boolean keys are found through a
// dictionary; object keys by a walk over the object keys only.
const char kSource[] = R"JS(
(function (global) {
  function primitiveKey(key) {
    switch (typeof key) {
      case 'string': return 's' + key;
      case 'number': return key !== key ? 'NaN' : 'n' + (key === 0 ? 0 : key);
      case 'boolean': return 'b' + key;
      case 'undefined': return 'u';
      default: return key === null ? 'null' : null;
    }
  }
  function Table() { this.clear(); }
  Table.prototype.clear = function () {
    if (this.keys) for (var i = 0; i < this.keys.length; i++) this.live[i] = false;
    this.keys = []; this.values = []; this.live = []; this.index = Object.create(null);
    this.objectSlots = []; this.size = 0;
  };
  Table.prototype.find = function (key) {
    var primitive = primitiveKey(key);
    if (primitive !== null) { var slot = this.index[primitive]; return slot === undefined ? -1 : slot; }
    for (var i = 0; i < this.objectSlots.length; i++) {
      if (this.keys[this.objectSlots[i]] === key) return this.objectSlots[i];
    }
    return -1;
  };
  Table.prototype.put = function (key, value) {
    var slot = this.find(key);
    if (slot >= 0) { this.values[slot] = value; return; }
    slot = this.keys.length;
    this.keys.push(key === 0 ? 0 : key); this.values.push(value); this.live.push(true); this.size++;
    var primitive = primitiveKey(key);
    if (primitive !== null) this.index[primitive] = slot; else this.objectSlots.push(slot);
  };
  Table.prototype.remove = function (key) {
    var slot = this.find(key);
    if (slot < 0) return false;
    this.live[slot] = false; this.size--;
    var primitive = primitiveKey(key);
    if (primitive !== null) delete this.index[primitive];
    else this.objectSlots.splice(this.objectSlots.indexOf(slot), 1);
    this.keys[slot] = this.values[slot] = undefined;
    return true;
  };
  // Visits the live entries in order, also those added meanwhile.
  Table.prototype.each = function (visit) {
    var keys = this.keys, values = this.values, live = this.live;
    for (var i = 0; i < keys.length; i++) if (live[i]) visit(values[i], keys[i]);
  };
  function iterator(table, pick) {
    var keys = table.keys, values = table.values, live = table.live, next = 0;
    return {
      next: function () {
        while (next < keys.length && !live[next]) next++;
        if (next >= keys.length) return { value: undefined, done: true };
        var i = next++;
        return { value: pick(keys[i], values[i]), done: false };
      }
    };
  }
  function hidden(target, name, value) {
    Object.defineProperty(target, name, { value: value, writable: true, configurable: true });
  }
  function define(name, fill, methods) {
    function Collection(items) {
      if (!(this instanceof Collection)) throw new TypeError('Constructor ' + name + ' requires \'new\'');
      hidden(this, '__table', new Table());
      if (items !== undefined && items !== null) fill(this, items);
    }
    Object.defineProperty(Collection.prototype, 'size', {
      get: function () { return this.__table.size; }, configurable: true
    });
    for (var method in methods) hidden(Collection.prototype, method, methods[method]);
    hidden(Collection.prototype, 'clear', function () { this.__table.clear(); });
    hidden(Collection.prototype, 'has', function (key) { return this.__table.find(key) >= 0; });
    hidden(Collection.prototype, 'delete', function (key) { return this.__table.remove(key); });
    hidden(Collection.prototype, 'keys', function () { return iterator(this.__table, function (k) { return k; }); });
    hidden(Collection.prototype, 'values', function () { return iterator(this.__table, function (k, v) { return v; }); });
    hidden(global, name, Collection);
  }
  function eachItem(items, visit) {
    if (typeof items.forEach === 'function') { items.forEach(function (value, key) { visit(value, key); }); return; }
    for (var i = 0; i < items.length; i++) visit(items[i], i);
  }
  define('Map', function (map, items) {
    eachItem(items, function (pair) { map.set(pair[0], pair[1]); });
  }, {
    get: function (key) { var slot = this.__table.find(key); return slot < 0 ? undefined : this.__table.values[slot]; },
    set: function (key, value) { this.__table.put(key, value); return this; },
    forEach: function (visit, self) { var map = this; this.__table.each(function (v, k) { visit.call(self, v, k, map); }); },
    entries: function () { return iterator(this.__table, function (k, v) { return [k, v]; }); }
  });
  define('Set', function (set, items) {
    eachItem(items, function (value) { set.add(value); });
  }, {
    add: function (value) { this.__table.put(value, value); return this; },
    forEach: function (visit, self) { var set = this; this.__table.each(function (v) { visit.call(self, v, v, set); }); },
    entries: function () { return iterator(this.__table, function (k) { return [k, k]; }); }
  });
})(this);
)JS";

}  // namespace

// Gives the page its Map and Set by running kSource once, so it must come before the first program
// that uses them. Both are built on a Table of parallel arrays, where an entry's slot is its place
// in insertion order. Removing an entry only marks its slot dead, so positions held by running
// iterations stay right. Putting a, b and c fills slots 0 to 2; removing b and putting it again
// uses slot 3, so the order becomes a, c, b, with size 3 and four slots. Putting a key that is
// present changes its value and keeps its place.
void installCollections(Engine& engine) {
    // Filled by runProgram() only when the source fails to compile or throws. Lookups in that
    // source rest on primitiveKey(), whose prefixes keep types apart: the number 1 becomes 'n1'
    // and the text '1' becomes 's1', while 0 and -0 both become 'n0' and NaN finds itself. An
    // object yields null there and is searched by identity through objectSlots, so a lookup takes
    // longer with each object key held. A new kind of primitive key needs its own prefix, or it
    // would be treated as an object.
    std::string error;
    // The source is this program's own: a failure here is a fault of the program, shown but not fatal.
    if (!engine.runProgram(kSource, "<console built-ins>", &error)) std::fprintf(stderr, "vantorhost: %s\n", error.c_str());
}

}  // namespace console
