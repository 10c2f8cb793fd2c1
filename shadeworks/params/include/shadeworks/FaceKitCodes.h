// The face kit's item kinds and makeup parts, once for every side that names them: the desktop
// application's pages send them (through the engine's LoadEffectItem and SetMakeup), and the
// face-effects adapter decodes them (SetItemFile, SetMakeup).
//
// Header-only, no state: included by the GPU library and by the programs that send the codes.
#pragma once

// The second argument of SetItemFile (LoadEffectItem): what the text names.
enum EffectItemKind : int {
  ITEM_KIND_FILTER = 3,   // the kit's filter name
  ITEM_KIND_STICKER = 4,  // the sticker item file
  ITEM_KIND_PROP = 5,     // a prop item file, for the index in the third argument
};

// The first argument of SetMakeup, in the order the kit's makeup item takes its intensities.
enum MakeupPart : int {
  MAKEUP_LIP = 1,
  MAKEUP_BLUSH = 2,
  MAKEUP_EYEBROW = 3,
  MAKEUP_EYESHADOW = 4,
};
constexpr int kMakeupParts = 4;

// The parts drawn from a picture (all but the lip, which is a colour), counted from 0.
constexpr int kMakeupPictures = MAKEUP_EYESHADOW - MAKEUP_BLUSH + 1;
constexpr int MakeupPictureOf(MakeupPart part) { return part - MAKEUP_BLUSH; }
