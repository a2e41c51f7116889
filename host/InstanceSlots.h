// How many instances the module serves at once in one process: the size of its slot table, which
// a host of the module may read without reaching into the module's state.
#pragma once

constexpr int kInstanceSlots = 16;
