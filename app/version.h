// The program's version: the single place it is written down. Used by the
// window caption, the version resource and the packaging script.
#pragma once

#define KELVO_VERSION_MAJOR 1
#define KELVO_VERSION_MINOR 0
#define KELVO_VERSION_PATCH 10

#define KELVO_STRINGIFY2(x) #x
#define KELVO_STRINGIFY(x) KELVO_STRINGIFY2(x)
#define KELVO_VERSION_TEXT               \
    KELVO_STRINGIFY(KELVO_VERSION_MAJOR) \
    "." KELVO_STRINGIFY(KELVO_VERSION_MINOR) "." KELVO_STRINGIFY(KELVO_VERSION_PATCH)
#define KELVO_WIDEN2(x) L##x
#define KELVO_WIDEN(x) KELVO_WIDEN2(x)
#define KELVO_VERSION_WTEXT KELVO_WIDEN(KELVO_VERSION_TEXT)
