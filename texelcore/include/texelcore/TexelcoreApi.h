// Symbols of the GL object library that other modules may use; everything else stays hidden.
#pragma once

#define TEXELCORE_API __attribute__((visibility("default")))
