// Symbols of the subtitle library that other modules may use; everything else stays hidden.
#pragma once

#define FLAIRTEXT_API __attribute__((visibility("default")))
