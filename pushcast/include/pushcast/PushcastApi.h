// Marks what the Pushcast library exports; everything else in it is hidden.
#pragma once

#define PUSHCAST_API __attribute__((visibility("default")))
