/*
 * Draws into colour textures attached to one framebuffer. The constructor only names the
 * framebuffer; the first Bind makes the textures, because their size is known only then. current_
 * picks the texture being drawn into, and Resize, SwapTexture and RestoreTexture attach it again.
 * Attaching works on whatever framebuffer is bound at that moment, so these calls belong between
 * Bind and Unbind.
 */
#include "CFBO.h"

#include "log.h"
#include "texelcore/CGLObjectFactory.h"

CFBO::CFBO(EnumFBOType type, unsigned format) : type_(type), format_(format) { glGenFramebuffers(1, &framebuffer_); }

CFBO::~CFBO() {
  for (unsigned i = 0; i < textureCount_; ++i) {
    if (textures_[i].name != 0) glDeleteTextures(1, &textures_[i].name);
    textures_[i] = TextureRecord{};
  }
  textureCount_ = 0;
  texturesCreated_ = false;
  if (framebuffer_ != 0) glDeleteFramebuffers(1, &framebuffer_);
}

// Gives record a new name with storage of width x height and undefined contents. format_ serves as
// both internal format and pixel format, so it has to be a value GL takes in both places, such as
// GL_RGBA. The name already in record is overwritten, so a caller replacing a texture deletes the
// old one first.
void CFBO::MakeTexture(TextureRecord& record, int width, int height) {
  record.name = CGLObjectFactory::CreateTexture();
  glBindTexture(GL_TEXTURE_2D, record.name);
  glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format_), width, height, 0, format_, GL_UNSIGNED_BYTE, nullptr);
  glBindTexture(GL_TEXTURE_2D, 0);
  record.width = width;
  record.height = height;
  record.format = format_;
}

void CFBO::Attach(GLuint texture) {
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
}

void CFBO::Bind(int width, int height) {
  GLint bound = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
  if (static_cast<GLuint>(bound) != framebuffer_) {
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    // Saved only when the binding changes: a nested Bind finds framebuffer_ already bound, and
    // saving that would make the outer Unbind restore this framebuffer instead of the earlier one.
    previousBinding_ = bound;
    bindFlags_.push_back(true);
  } else {
    bindFlags_.push_back(false);
  }

  if (!texturesCreated_) {
    textureCount_ = type_ == FBO_PINGPONG ? 2 : 1;
    for (unsigned i = 0; i < textureCount_; ++i) MakeTexture(textures_[i], width, height);
    Attach(textures_[0].name);
    current_ = 0;
    // Reached once per object, so the list gets a single entry. The draw-buffer list is state of
    // the framebuffer itself and survives unbinding.
    if (drawBufferCount_ < kMaxDrawBuffers) drawBuffers_[drawBufferCount_++] = GL_COLOR_ATTACHMENT0;
    glDrawBuffers(drawBufferCount_, drawBuffers_);
    // Must be set before the Resize below, which otherwise returns without setting the viewport.
    texturesCreated_ = true;
  }

  GetFBOError();
  Resize(width, height);
}

void CFBO::Unbind() {
  // An Unbind with no Bind left to undo is ignored.
  if (bindFlags_.empty()) return;
  bool changed = bindFlags_.back();
  bindFlags_.pop_back();
  if (changed) glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previousBinding_));
}

void CFBO::Resize(int width, int height) {
  // Before the first Bind there is no current texture to size.
  if (width < 1 || height < 1 || !texturesCreated_) return;
  glViewport(0, 0, width, height);
  TextureRecord& current = textures_[current_];
  if (current.width != width || current.height != height) {
    // A texture of another size is replaced, so a name handed out earlier stops being valid here.
    // Deleting the attached texture also detaches it from the bound framebuffer, which is why
    // Attach follows.
    glDeleteTextures(1, &current.name);
    MakeTexture(current, width, height);
  }
  Attach(current.name);
}

unsigned CFBO::SwapTexture(int width, int height) {
  if (!texturesCreated_) return 0;
  if (type_ != FBO_PINGPONG) return textures_[0].name;
  // The caller only borrows this name: the object still owns the texture and draws into it again
  // after the next swap.
  GLuint drawn = textures_[current_].name;
  // With two textures the index runs 0, 1, 0: the first swap returns texture 0 and draws into 1,
  // the second returns 1 and goes back to 0.
  current_ = (current_ + 1) % textureCount_;
  TextureRecord& next = textures_[current_];
  if (next.width != width || next.height != height) {
    glDeleteTextures(1, &next.name);
    MakeTexture(next, width, height);
  }
  Attach(next.name);
  return drawn;
}

unsigned CFBO::GetTexture() { return texturesCreated_ ? textures_[current_].name : 0; }

unsigned CFBO::AttachTexture(unsigned texture) {
  if (texture == 0) return 0;
  GLuint own = GetTexture();
  if (texture != own) Attach(texture);
  GetFBOError();
  return own;
}

void CFBO::RestoreTexture() {
  if (!texturesCreated_) return;
  Attach(textures_[current_].name);
  GetFBOError();
}

void CFBO::GetFBOError() {
  const char* text = nullptr;
  switch (glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER)) {
    case GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT:
      text = "if any of the framebuffer attachment points are framebuffer incomplete";
      break;
    case GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT:
      text = "if the framebuffer does not have at least one image attached to it";
      break;
    case GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER:
      text =
          "if the value of GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE is GL_NONE for any color attachment "
          "point(s) named by GL_DRAW_BUFFERi";
      break;
    case GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER:
      text =
          "if GL_READ_BUFFER is not GL_NONE and the value of GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE is "
          "GL_NONE for the color attachment point named by GL_READ_BUFFER";
      break;
    case GL_FRAMEBUFFER_UNSUPPORTED:
      text =
          "if the combination of internal formats of the attached images violates an "
          "implementation-dependent set of restrictions";
      break;
    case GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE:
      text =
          "if the value of GL_RENDERBUFFER_SAMPLES is not the same for all attached renderbuffers; \n"
          "if the value of GL_TEXTURE_SAMPLES is the not same for all attached textures; \n"
          "or, if the attached images are a mix of renderbuffers and textures, the value of "
          "GL_RENDERBUFFER_SAMPLES does not match the value of GL_TEXTURE_SAMPLES;\n"
          "if the value of GL_TEXTURE_FIXED_SAMPLE_LOCATIONS is not the same for all attached textures; \n"
          "or, if the attached images are a mix of renderbuffers and textures, the value of "
          "GL_TEXTURE_FIXED_SAMPLE_LOCATIONS is not GL_TRUE for all attached textures.";
      break;
    case GL_FRAMEBUFFER_INCOMPLETE_LAYER_TARGETS:
      text =
          "if any framebuffer attachment is layered, and any populated attachment is not layered, or if "
          "all populated color attachments are not from textures of the same target";
      break;
    // A complete framebuffer ends here and logs nothing, as does a status not listed above.
    default:
      return;
  }
  WriteLog(LOG_ERROR, "utils", __LINE__, "GetFBOError", "%s", text);
}
