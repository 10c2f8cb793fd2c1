// Marks what the Codeprint library exports; everything else in it is hidden.
#pragma once

#define CODEPRINT_API __attribute__((visibility("default")))
