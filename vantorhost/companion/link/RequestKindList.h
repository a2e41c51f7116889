// The one list of the requests a page sends the companion: every kind with its wire name, who may
// ask for it, which side serves it, its lane, and its fields with their bounds. The parsing
// (link/Protocol.cpp), the typed frames to the plug-in process (link/RequestFrames.cpp), the
// dispatch on both sides (front/PageWorkers.cpp, worker/PageRequests.cpp), the protocol document's
// tables of requests and the page client's declarations (apidoc) all come from here.
//
// Included several times, no include guard: the includer defines the line macros it needs (the
// others expand to nothing) and the file undefines them.
//
//   VANTOR_BOUND(name, value, meaning)
//       a bound of a request, defined once by link/RequestKinds.h, beside the kind it bounds
//   VANTOR_REQUEST(Kind, wire, access, side, lane, handler, does, result, (fields))
//       access  Page (any paired page) or Diagnostics (only with --diagnostics; else unknown-op)
//       side    Network: the front's network thread answers it at once (handler: none);
//               Front: the front, with every plug-in process (PageWorkers::handler);
//               Worker: the page's plug-in process (PageRequests::handler)
//       lane    Calls: the connection's queue, one request at a time, in order;
//               Input: pictures drawn and pointer input (takesInputLane)
//   Fields, in the order they are checked, written one after the other without commas:
//       VANTOR_INSTANCE(meaning)                     "instance", 1 to kMostInstanceNumber
//       VANTOR_INTEGER(wire, member, low, high, meaning)
//       VANTOR_INTEGER_OR(wire, member, fallback, low, high, meaning)
//       VANTOR_TEXT(wire, member, meaning)           VANTOR_TEXT_OR: may be left out (empty)
//       VANTOR_FLAG(wire, member, fallback, meaning) true or false, may be left out
//       VANTOR_CHOICE(wire, member, names, meaning)  one of the texts of `names`
//       VANTOR_CHOICE_OR(wire, member, names, fallback, meaning)
//       VANTOR_VALUE(wire, member, meaning)          one value (docs/bridge-protocol.md#values)
//       VANTOR_VALUES(wire, member, most, meaning)   an array of values, may be left out
//       VANTOR_TEXTS(wire, member, most, meaning)    an object of texts, may be left out
//   `member` is the field's place in Request (link/Protocol.h). A wire name "a.b" is the field b of
//   the object a, which the request then needs.

#ifndef VANTOR_BOUND
#define VANTOR_BOUND(name, value, meaning)
#endif
#ifndef VANTOR_REQUEST
#define VANTOR_REQUEST(Kind, wire, access, side, lane, handler, does, result, fields)
#endif
#ifndef VANTOR_INSTANCE
#define VANTOR_INSTANCE(meaning)
#endif
#ifndef VANTOR_INTEGER
#define VANTOR_INTEGER(wire, member, low, high, meaning)
#endif
#ifndef VANTOR_INTEGER_OR
#define VANTOR_INTEGER_OR(wire, member, fallback, low, high, meaning)
#endif
#ifndef VANTOR_TEXT
#define VANTOR_TEXT(wire, member, meaning)
#endif
#ifndef VANTOR_TEXT_OR
#define VANTOR_TEXT_OR(wire, member, meaning)
#endif
#ifndef VANTOR_FLAG
#define VANTOR_FLAG(wire, member, fallback, meaning)
#endif
#ifndef VANTOR_CHOICE
#define VANTOR_CHOICE(wire, member, names, meaning)
#endif
#ifndef VANTOR_CHOICE_OR
#define VANTOR_CHOICE_OR(wire, member, names, fallback, meaning)
#endif
#ifndef VANTOR_VALUE
#define VANTOR_VALUE(wire, member, meaning)
#endif
#ifndef VANTOR_VALUES
#define VANTOR_VALUES(wire, member, most, meaning)
#endif
#ifndef VANTOR_TEXTS
#define VANTOR_TEXTS(wire, member, most, meaning)
#endif

// Of every request: its id, as JavaScript numbers count exactly, and the instance it names, as the
// plug-in's NPAPI numbers go.
VANTOR_BOUND(kMostRequestId, (int64_t{1} << 53) - 1, "the largest request id")
VANTOR_BOUND(kMostInstanceNumber, 2147483647, "the largest instance number a request names")
// A window or a picture: the largest side an element can have, in device pixels.
VANTOR_BOUND(kMaxWindowSide, 16384, "the largest side of a window or a picture")

VANTOR_REQUEST(Ping, "ping", Page, Network, Calls, none,
    "A round trip that does not touch the plug-in.",
    "none; answered at once by the front's network side",
    ())

VANTOR_BOUND(kMaxParams, 32, "embed parameters of one embed")
// A picture drawn into the page: the frames a second a page may ask for, and what it gets unasked.
VANTOR_BOUND(kMaxPictureFps, 60, "frames a second of a picture in the page")
VANTOR_BOUND(kDefaultPictureFps, 25, "frames a second of a picture in the page, unasked")
VANTOR_REQUEST(Embed, "embed", Page, Worker, Calls, embed,
    "Creates an instance (NPP_New) with the embed parameters, gives it its window (NPP_SetWindow) and takes "
    "its script object; the page's first embed starts its plug-in process.",
    "`{\"instance\": N}`",
    (VANTOR_TEXTS("params", params, kMaxParams, "the embed parameters")
     VANTOR_INTEGER_OR("width", width, 400, 1, kMaxWindowSide, "the window's or the picture's width")
     VANTOR_INTEGER_OR("height", height, 300, 1, kMaxWindowSide, "its height")
     VANTOR_CHOICE_OR("picture", picture, kPictureModeNames, "window",
         "a window of the companion over the page's element, or frames drawn into a canvas in it")
     VANTOR_INTEGER_OR("fps", fps, kDefaultPictureFps, 1, kMaxPictureFps, "frames a second of a picture in the page")))

VANTOR_BOUND(kMaxArguments, 16, "arguments of one call")
VANTOR_REQUEST(Call, "call", Page, Worker, Calls, call,
    "A method call on the instance's script object (hasMethod, then invoke).",
    "the plug-in's result value, absent when it is Void",
    (VANTOR_INSTANCE("the instance")
     VANTOR_TEXT("method", name, "the method's name")
     VANTOR_VALUES("args", args, kMaxArguments, "the arguments")))

VANTOR_REQUEST(Set, "set", Page, Worker, Calls, set,
    "The assignment of a writable property (hasProperty, then setProperty).",
    "none",
    (VANTOR_INSTANCE("the instance")
     VANTOR_TEXT("name", name, "the property's name")
     VANTOR_VALUE("value", value, "the value assigned")))

// How far off a window may be asked to lie: beyond any screen, and within what a page's layout gives.
VANTOR_BOUND(kMaxPlaceOffset, 1000000, "the furthest a placed window's corner lies from the screen's origin")
VANTOR_REQUEST(Place, "place", Page, Worker, Calls, place,
    "Moves the instance's window to the rectangle and shows it, or hides it; a new size is given to the "
    "plug-in (NPP_SetWindow).",
    "none",
    (VANTOR_INSTANCE("the instance")
     VANTOR_INTEGER("rect.x", rect.x, -kMaxPlaceOffset, kMaxPlaceOffset, "the left edge, on the screen in device pixels")
     VANTOR_INTEGER("rect.y", rect.y, -kMaxPlaceOffset, kMaxPlaceOffset, "the top edge")
     VANTOR_INTEGER("rect.width", rect.width, 0, kMaxWindowSide, "the width")
     VANTOR_INTEGER("rect.height", rect.height, 0, kMaxWindowSide, "the height")
     VANTOR_FLAG("visible", visible, true, "false hides the window")))

VANTOR_REQUEST(Destroy, "destroy", Page, Worker, Calls, destroyRequested,
    "Destroys the instance (NPP_Destroy) and its window.",
    "none",
    (VANTOR_INSTANCE("the instance")))

// The page's picture frames are numbered as the header of a picture frame carries them, in 32 bits.
VANTOR_BOUND(kMostPictureSequence, 0xFFFFFFFF, "the largest picture frame number")
VANTOR_REQUEST(Drawn, "drawn", Page, Worker, Input, drawn,
    "The page drew the picture's frame `sequence` and is done with every frame before it.",
    "none",
    (VANTOR_INSTANCE("the instance, its picture in the page")
     VANTOR_INTEGER("sequence", sequence, 0, kMostPictureSequence, "the newest frame the page drew")))

// A pointer event on a picture in the page: a drag may leave the picture on any side by up to its own
// size; a wheel turns at most this far in one event, 120 a notch; the buttons as the page's events
// number them (0 left, 1 middle, 2 right) and hold them (a bit each: 1 left, 2 right, 4 middle).
VANTOR_BOUND(kMaxPointerReach, 16384, "how far a pointer may be off the picture's edge")
VANTOR_BOUND(kMaxWheelDelta, 120 * 10, "the wheel's turn of one input request")
VANTOR_BOUND(kMostPointerButton, 2, "the highest button number")
VANTOR_BOUND(kAllPointerButtons, 7, "every button held")
VANTOR_REQUEST(Input, "input", Page, Worker, Input, input,
    "Posts the mouse messages that a pointer event of the page gives to the window under the point.",
    "none",
    (VANTOR_INSTANCE("the instance, its picture in the page")
     VANTOR_CHOICE("kind", input.kind, kPointerKindNames, "the pointer event")
     VANTOR_INTEGER("x", input.x, -kMaxPointerReach, kMaxWindowSide + kMaxPointerReach, "in the picture's pixels")
     VANTOR_INTEGER("y", input.y, -kMaxPointerReach, kMaxWindowSide + kMaxPointerReach, "in the picture's pixels")
     VANTOR_INTEGER_OR("button", input.button, 0, 0, kMostPointerButton, "0 left, 1 middle, 2 right")
     VANTOR_INTEGER_OR("buttons", input.buttons, 0, 0, kAllPointerButtons, "those held: 1 left, 2 right, 4 middle")
     VANTOR_INTEGER_OR("delta", input.delta, 0, -kMaxWheelDelta, kMaxWheelDelta,
         "the wheel's turn, positive away from the user")
     VANTOR_FLAG("shift", input.shift, false, "the shift key is down")
     VANTOR_FLAG("ctrl", input.control, false, "the control key is down")))

VANTOR_REQUEST(Books, "books", Diagnostics, Front, Calls, gatherBooks,
    "The books of every plug-in process (2 s at most; one blocked in a call is left out and counted in "
    "`unanswered`).",
    "`{liveAllocations, objectReferences, misuses, listeners, controls, journal, waiting, waitedFor, instances, "
    "screen, processes, unanswered, cpuMilliseconds}`",
    ())

VANTOR_BOUND(kMostNotifications, 100000, "status notifications of one notify request")
VANTOR_REQUEST(Notify, "notify", Diagnostics, Worker, Calls, notify,
    "Makes the stand-in control library post `count` status notifications, which the plug-in delivers to "
    "the \"StateChanged\" listener as `(n, 1, 0)` for n = 0, 1, ...",
    "`{posted}`",
    (VANTOR_INSTANCE("the instance, its control started")
     VANTOR_INTEGER("count", count, 1, kMostNotifications, "how many")))

// The stand-in's journal: where a page may start reading, and the lines one answer gives at most.
VANTOR_BOUND(kMostJournalStart, int64_t{1} << 30, "the first journal line a request may ask for")
VANTOR_BOUND(kMostJournalLines, 256, "journal lines of one answer")
VANTOR_REQUEST(Journal, "journal", Diagnostics, Worker, Calls, journal,
    "The stand-in's journal lines from `from` on, at most 256 (`kMostJournalLines`).",
    "`{count, lines}`",
    (VANTOR_INTEGER_OR("from", from, 0, 0, kMostJournalStart, "the first line wanted")))

VANTOR_REQUEST(Fault, "fault", Diagnostics, Worker, Calls, fault,
    "Makes the page's plug-in process go wrong: `access-violation` or `hang` at the next call of the control "
    "library's member `method`, `slow` (this request holds the process 20 ms, as a call that takes its time, "
    "then answers), or at once `oversize`, `unknown-frame`, `bad-text`, `stray-reply` (frames that "
    "break its protocol), `positions` (claims more bytes in its ring than it holds), `close` (its ring to the "
    "front), `flood` (events without end).",
    "none",
    (VANTOR_TEXT("fault", fault, "what goes wrong")
     VANTOR_TEXT_OR("method", name, "the member of the control library")))

#undef VANTOR_BOUND
#undef VANTOR_REQUEST
#undef VANTOR_INSTANCE
#undef VANTOR_INTEGER
#undef VANTOR_INTEGER_OR
#undef VANTOR_TEXT
#undef VANTOR_TEXT_OR
#undef VANTOR_FLAG
#undef VANTOR_CHOICE
#undef VANTOR_CHOICE_OR
#undef VANTOR_VALUE
#undef VANTOR_VALUES
#undef VANTOR_TEXTS
