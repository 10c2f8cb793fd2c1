// Symbols of the GPU library that other modules may use; everything else stays hidden.
#pragma once

#define SHADEWORKS_API __attribute__((visibility("default")))
