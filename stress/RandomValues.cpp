// Random script values and notification records, within what a page and the control library can produce.
#include "stress/RandomValues.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "stress/PageNames.h"
#include "testhost/Host.h"

namespace stress {

namespace {

// Turns draws from a seeded Random into script values and notification records, mixing chosen edge
// cases with free random data. Since the generators keep no state of their own, a seed fixes the
// whole sequence; adding, dropping or reordering a single draw changes what follows for that seed.
// Records are built in one order: pick a code, size the record for that code, fill it, then write
// terminated texts or a sub-code over the filling.
const int32_t kIntEdges[] = {0, 1, -1, 2, 80, 255, 256, 32767, -32768, 65535, 65536, -65536,
                             std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min()};

// Two calls in three return an edge, chiefly values on and just past the 32-bit integer limits,
// where a conversion to an integer goes wrong. The remaining third splits evenly between raw bit
// patterns and ordinary fractions.
double randomDouble(Random& random) {
    const double edges[] = {std::numeric_limits<double>::quiet_NaN(),
                            std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity(),
                            2147483647.0, 2147483648.0, -2147483648.0, -2147483649.0, 4294967295.0,
                            4294967296.0, 0.5, -0.5, -0.0, 1e300, -1e300, 5e-324, 65535.5, 80.0};
    if (!random.oneIn(3)) return random.pick(edges);
    double value;
    const uint64_t bits = random.next();
    std::memcpy(&value, &bits, sizeof value);  // any bit pattern, NaNs included
    // Dividing a 32-bit integer by 7 gives a fraction of moderate size, for example 10 / 7 =
    // 1.428..., which raw bit patterns seldom produce.
    return random.oneIn(2) ? value : static_cast<double>(static_cast<int32_t>(random.bits32())) / 7.0;
}

void fillBytes(Random& random, uint8_t* bytes, size_t size, bool zeroFree) {
    for (size_t i = 0; i < size; ++i) {
        uint8_t byte = static_cast<uint8_t>(random.bits32());
        // A zero would end a C string early, so zero-free filling replaces it and the text keeps
        // its chosen length.
        if (zeroFree && byte == 0) byte = 'x';
        bytes[i] = byte;
    }
}

// A text of random bytes ending at or before the end of its field.
void putText(Random& random, std::vector<uint8_t>& record, size_t offset, size_t field) {
    // below(field) is at most field - 1, which leaves room for the terminator: in a field of 16
    // the length is 0 to 15 and the zero lands at index 15 at the latest. The field must hold at
    // least one byte, because below() needs a count above 0.
    const size_t length = random.oneIn(4) ? 0 : random.below(static_cast<uint32_t>(field));
    fillBytes(random, record.data() + offset, length, true);
    record[offset + length] = 0;
}

}  // namespace

std::string randomText(Random& random) {
    switch (random.below(10)) {
    case 0: return std::string();
    case 1: return kEventNames[random.below(kEventNameCount)];
    case 2: return std::to_string(static_cast<int32_t>(random.bits32()));
    // The explicit length carries the text past its inner zero; without it the string would stop
    // at "Talk".
    case 3: return std::string("Talk\0more", 9);
    case 4: return std::string("\xC3\xA9\xFF\xFE\x80 \xE4\xB8", 9);  // valid, then broken UTF-8
    case 5: return "50,50,50,50";
    case 6: {
        // The upper bound lies above 65535, so some lengths do not fit in 16 bits.
        std::string text(random.between(256, 70000), 'a');
        fillBytes(random, reinterpret_cast<uint8_t*>(&text[0]), text.size(), random.oneIn(2));
        return text;
    }
    case 7: return kPageNames[random.below(kPageNameCount)].name;
    // Covers two rolls in ten with 0 to 39 bytes. At length 0 the fill writes nothing.
    default: {
        std::string text(random.below(40), ' ');
        fillBytes(random, reinterpret_cast<uint8_t*>(&text[0]), text.size(), random.oneIn(3));
        return text;
    }
    }
}

NPVariant randomValue(Random& random, const std::vector<NPObject*>& objects) {
    // Without objects the roll stops at 5, so the object case is not reached and below() is not
    // called with a count of 0.
    switch (random.below(objects.empty() ? 6 : 7)) {
    case 0: return testhost::voidValue();
    case 1: return testhost::nullValue();
    case 2: return testhost::boolValue(random.oneIn(2));
    case 3:
        return testhost::intValue(random.oneIn(2) ? random.pick(kIntEdges)
                                                  : static_cast<int32_t>(random.bits32()));
    case 4: return testhost::doubleValue(randomDouble(random));
    case 5: return testhost::stringValue(randomText(random));
    default: return testhost::objectValue(objects[random.below(static_cast<uint32_t>(objects.size()))]);
    }
}

// Out of ten rolls, five give an integer from -1 to 100, three a text, one a boolean and one a
// double in steps of a half, from 0 to 99.5.
NPVariant plausibleValue(Random& random) {
    static const char* const texts[] = {"127.0.0.1", "admin", "1", "Talk", "C:\\Records\\a.dav", "50,50,50,50", ""};
    switch (random.below(10)) {
    case 0: return testhost::doubleValue(random.below(200) / 2.0);
    case 1:
    case 2:
    case 3: return testhost::stringValue(random.pick(texts));
    case 4: return testhost::boolValue(random.oneIn(2));
    default: return testhost::intValue(random.between(-1, 100));
    }
}

std::string shortDescription(const NPVariant& value) {
    // Long strings are reduced to their length so that a text of 70000 bytes does not swamp the
    // report; one of exactly 48 bytes is still passed on in full.
    if (value.type == NPVariantType_String && value.value.stringValue.UTF8Length > 48) {
        return "String(" + std::to_string(value.value.stringValue.UTF8Length) + " bytes)";
    }
    return testhost::Value::from(value).describe();
}

Notification randomNotification(Random& random) {
    static const unsigned layoutCodes[] = {kCodeShapeRect, kCodeModuleRect, kCodeFilterRect, kCodeGlobalRect,
                                           kCodeResolution, kCodePlaybackFailed, kCodeDiskFull,
                                           kCodeFileDialog, kCodeMouse, kCodeStringInfo};
    Notification notification{};
    // Four rolls in ten choose a code with its own layout, four a status record under code 0, one
    // a code from the list of others and one a file-dialog request from 1 to 3.
    const uint32_t kind = random.below(10);
    if (kind < 4) {
        notification.code = random.pick(layoutCodes);
    } else if (kind < 8) {
        notification.code = 0;
    } else if (kind == 8) {
        // Setting bit 2 keeps the random code away from 0 to 3, which are handled as status
        // records and file-dialog requests: 0 becomes 4 and 3 becomes 7.
        const unsigned others[] = {4u, 99u, 1024u, 2027u, 2032u, 2037u, 2040u, 65535u, random.bits32() | 4u};
        notification.code = random.pick(others);
    } else {
        notification.code = 1 + random.below(3);  // file-dialog requests carry no record
    }

    std::vector<uint8_t>& record = notification.record;
    const unsigned code = notification.code;
    // Drawn for every code, even those that return below without using it.
    const bool nullRecord = random.oneIn(25);
    if (code >= 1 && code <= 3) {
        notification.what = "file-dialog request";
        return notification;
    }
    if (code == kCodePlaybackFailed || code == kCodeDiskFull) {
        notification.what = "no record";
        return notification;
    }
    if (nullRecord) {
        notification.what = "null record";
        return notification;
    }
    switch (code) {
    case kCodeShapeRect:
    case kCodeModuleRect:
    case kCodeGlobalRect:
        // At least one byte, so that even the shortest record has room for its terminator.
        record.resize(1 + random.below(600));
        putText(random, record, 0, record.size());
        break;
    case kCodeFilterRect:
        record.resize(16 + random.below(16));
        fillBytes(random, record.data(), record.size(), false);
        break;
    case kCodeResolution:
        record.resize(kResolutionRecordSize + random.below(16));
        fillBytes(random, record.data(), record.size(), false);
        break;
    case kCodeFileDialog:
        record.resize(kFileDialogFilterOffset + 1 + random.below(800));
        // The nonzero filling must come before the texts, since it would overwrite their
        // terminators. What follows each terminator in its field is then garbage instead of zeros,
        // which shows up a reader that runs past the end.
        fillBytes(random, record.data(), record.size(), true);
        putText(random, record, kFileDialogPathOffset, kFileDialogPathSize);
        putText(random, record, kFileDialogNameOffset, kFileDialogNameSize);
        putText(random, record, kFileDialogFilterOffset, record.size() - kFileDialogFilterOffset);
        break;
    case kCodeMouse:
        record.resize(kVideoMouseRecordSize + random.below(36));
        fillBytes(random, record.data(), record.size(), false);
        break;
    case kCodeStringInfo:
        record.resize(kStringInfoValueOffset + 1 + random.below(400));
        putText(random, record, kStringInfoKindOffset, kStringInfoKindSize);
        putText(random, record, kStringInfoValueOffset, record.size() - kStringInfoValueOffset);
        break;
    // Codes without a case of their own land here too, so they also carry a record of status size.
    default: {
        // A status record; field A and field B may fill their whole field.
        record.resize(kStatusRecordSize + random.below(256));
        fillBytes(random, record.data(), record.size(), random.oneIn(3));
        int32_t subCode = random.oneIn(5) ? static_cast<int32_t>(random.bits32()) : random.pick(kStatusSubCodes);
        // Overrides the choice above one time in six. Overall about two in three sub-codes come
        // from the known list, one in six is any 32-bit value and one in six lies from -3 to 130.
        if (random.oneIn(6)) subCode = random.between(-3, 130);
        // Written after the filling, which would otherwise replace it; memcpy puts no alignment
        // demand on the offset.
        std::memcpy(record.data() + kStatusSubCodeOffset, &subCode, sizeof subCode);
        notification.what = "status sub-code " + std::to_string(subCode) + ", ";
        break;
    }
    }
    notification.what += std::to_string(record.size()) + " bytes";
    return notification;
}

}  // namespace stress
