// Loads a picture file (any format the picture decoder reads) of 24 or 32 bits per pixel into a new
// texture, GL_RGB, rows in GL order (the picture's bottom row first). 0 for a null path, a path
// longer than a path field, a file that cannot be decoded, or another depth.
// Threads: the thread whose GL context is current.
#pragma once

unsigned LoadTextureFromFile(const char* path);

struct BgrPicture;
// The same from a picture decoded already; 0 for an empty one.
unsigned TextureFromPicture(const BgrPicture& picture);
