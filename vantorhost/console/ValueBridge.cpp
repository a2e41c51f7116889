// Values across the bridge between the page and the plug-in, converted as a browser converts them.
#include "vantorhost/console/ValueBridge.h"

#include <cmath>
#include <cstring>

#include "vantorhost/core/HostFunctions.h"
#include "vantorhost/core/PluginHost.h"
#include "vantorhost/core/Variants.h"
#include "vantorhost/console/PageObjects.h"
#include "vantorhost/console/PluginObjects.h"

namespace console {

namespace {

// Who must free a converted string: Browser keeps it in the caller's deque, Plugin puts it in host
// memory.
enum class Owner { Browser, Plugin };

// The NPObject for the page object at `index`, with one new reference.
NPObject* objectFor(duk_context* context, duk_idx_t index) {
    // Asked first, so that a plug-in object goes back as itself and not wrapped as a page object.
    // It is retained because the receiver will release one reference in either case.
    NPObject* plugin = pluginObjectAt(context, index);
    if (plugin) return vantorhost::PluginHost::get().hostTable().retainobject(plugin);
    return pageObjectFor(context, index);
}

// `texts` must be given for Owner::Browser. A null `references` means that nobody here releases
// the object: its reference goes with the variant.
NPVariant convert(duk_context* context, duk_idx_t index, Owner owner, std::deque<std::string>* texts,
                  std::vector<NPObject*>* references) {
    switch (duk_get_type(context, index)) {
        case DUK_TYPE_NULL: return vantorhost::nullValue();
        case DUK_TYPE_BOOLEAN: return vantorhost::boolValue(duk_get_boolean(context, index) != 0);
        case DUK_TYPE_NUMBER: return numberVariant(duk_get_number(context, index));
        case DUK_TYPE_STRING: {
            duk_size_t length = 0;
            const char* bytes = duk_get_lstring(context, index, &length);
            NPVariant variant{};
            variant.type = NPVariantType_String;
            variant.value.stringValue.UTF8Length = static_cast<uint32_t>(length);
            if (owner == Owner::Browser) {
                texts->emplace_back(bytes, length);  // keeps a terminator beyond the length
                // The pointer stays good as more strings follow, because a deque does not move its
                // elements when it grows at the end; a vector would move short strings along with
                // their characters.
                variant.value.stringValue.UTF8Characters = texts->back().c_str();
            } else {
                // One byte more than the length, for a terminator that UTF8Length does not count:
                // "abc" takes 4 bytes and has length 3. If the allocation fails the value becomes
                // Void.
                char* copy = static_cast<char*>(vantorhost::PluginHost::get().hostTable().memalloc(
                    static_cast<uint32_t>(length + 1)));
                if (!copy) return vantorhost::voidValue();
                std::memcpy(copy, bytes, length);
                copy[length] = '\0';
                variant.value.stringValue.UTF8Characters = copy;
            }
            return variant;
        }
        case DUK_TYPE_OBJECT: {
            NPObject* object = objectFor(context, index);
            if (!object) return vantorhost::voidValue();
            if (references) references->push_back(object);
            return vantorhost::objectValue(object);
        }
        default: return vantorhost::voidValue();  // undefined, and what has no counterpart
    }
}

}  // namespace

NPVariant numberVariant(double number) {
    // The range is tested before the cast, which is undefined outside it. 5.0 becomes Int32 5,
    // while 2147483648 and -0 stay Double; an Int32 has no negative zero.
    const bool exact = std::isfinite(number) && number >= -2147483648.0 && number <= 2147483647.0 &&
                       number == std::trunc(number) && !(number == 0 && std::signbit(number));
    return exact ? vantorhost::intValue(static_cast<int32_t>(number)) : vantorhost::doubleValue(number);
}

CallArguments::CallArguments(duk_context* context, duk_idx_t first, duk_idx_t count) {
    values_.reserve(count > 0 ? static_cast<size_t>(count) : 0);
    for (duk_idx_t i = 0; i < count; ++i) {
        values_.push_back(convert(context, first + i, Owner::Browser, &texts_, &references_));
    }
}

CallArguments::~CallArguments() {
    // Gives back the one reference convert took per object, so a plug-in that keeps an argument
    // needs a reference of its own.
    for (NPObject* object : references_) vantorhost::PluginHost::get().hostTable().releaseobject(object);
}

void toResult(duk_context* context, duk_idx_t index, NPVariant* result) {
    *result = convert(context, index, Owner::Plugin, nullptr, nullptr);
}

void pushVariant(duk_context* context, const NPVariant& value, int instance) {
    switch (value.type) {
        case NPVariantType_Null: duk_push_null(context); return;
        case NPVariantType_Bool: duk_push_boolean(context, value.value.boolValue); return;
        case NPVariantType_Int32: duk_push_int(context, value.value.intValue); return;
        case NPVariantType_Double: duk_push_number(context, value.value.doubleValue); return;
        case NPVariantType_String: {
            const NPString& text = value.value.stringValue;
            duk_push_lstring(context, text.UTF8Characters ? text.UTF8Characters : "",
                             text.UTF8Characters ? text.UTF8Length : 0);
            return;
        }
        case NPVariantType_Object: {
            NPObject* object = value.value.objectValue;
            // An object variant with no object in it reaches the page as null.
            if (!object) {
                duk_push_null(context);
            } else if (!pushPageObject(context, object)) {
                // The extra reference belongs to the new page value; the caller's own is
                // untouched.
                pushPluginObject(context, vantorhost::PluginHost::get().hostTable().retainobject(object), instance);
            }
            return;
        }
        default: duk_push_undefined(context); return;
    }
}

}  // namespace console
