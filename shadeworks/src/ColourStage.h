// The colour adjustments are GLSL functions of an RGB colour (each filter's StageSource); a filter
// of its own draws one of them, the fused colour-map filter several in one pass.
#pragma once

#include <string>

// A whole fragment shader that samples inputImageTexture and puts its colour through `function`,
// defined (with its uniforms) in `stage`.
inline std::string ColourStageFragment(const char* stage, const char* function) {
  return std::string(
             "#version 330 core\n"
             "in vec2 textureCoordinate;\n"
             "uniform sampler2D inputImageTexture;\n"
             "out vec4 fragColor;\n") +
         stage +
         "void main() {\n"
         "  vec4 c = texture(inputImageTexture, textureCoordinate);\n"
         "  fragColor = vec4(" +
         function + "(c.rgb), c.a);\n}\n";
}
