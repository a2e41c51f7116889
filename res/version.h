/* What the module's version resource and its installer both say about it:
 * the one place where the version number is set. Read by the resource
 * compiler and, line by line, by the build that makes the installer, so each
 * value stays a plain #define on a line of its own. */
#pragma once

#define VANTOR_VERSION_MAJOR 3
#define VANTOR_VERSION_MINOR 0
#define VANTOR_VERSION_PATCH 0
#define VANTOR_VERSION_BUILD 1

#define VANTOR_TEXT_OF(value) #value
#define VANTOR_TEXT(value) VANTOR_TEXT_OF(value)
#define VANTOR_VERSION_TEXT                                                  \
    VANTOR_TEXT(VANTOR_VERSION_MAJOR) "." VANTOR_TEXT(VANTOR_VERSION_MINOR) "." \
    VANTOR_TEXT(VANTOR_VERSION_PATCH) "." VANTOR_TEXT(VANTOR_VERSION_BUILD)

#define VANTOR_MIME_TYPE "application/media-plugin-version-3.0.0.1"
#define VANTOR_PRODUCT_NAME "vantorplug video client plug-in"
#define VANTOR_FILE_DESCRIPTION "Network video client for web pages"
#define VANTOR_VENDOR "vantorplug developers"
