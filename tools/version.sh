# Sourced: kelvo_version <project folder> prints the program's version ("1.0.10")
# from app/version.h, the one place it is written down.
kelvo_version() {
    awk '/^#define KELVO_VERSION_(MAJOR|MINOR|PATCH) / { printf "%s%s", sep, $3; sep = "." }' "$1/app/version.h"
}
