// The hardware drawing device: OpenGL ES 2 through SDL2's EGL context. One context, made on a hidden
// device window; every surface is a texture with its own framebuffer object, rows stored top row first
// (so the target's pixel rows and the texture's rows agree). A window is drawn into directly where its
// buffer is kept across swaps (EGL_BUFFER_PRESERVED): its surface is the window's default framebuffer
// (drawn flipped, since that one counts rows from the bottom), and presenting it is a swap; otherwise
// its surface is a texture like any other, shown by drawing it into the default framebuffer and
// swapping. One GLSL program stands in for the fixed texture stages: a solid premultiplied colour, or a
// texture modulated by an alpha factor and, for a masked draw, by a second texture's alpha.

#include <EGL/egl.h>
#include <GLES2/gl2.h>
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "platform/GlContext.h"
#include "platform/Graphics.h"
#include "platform/NativeWindow.h"

namespace plat {
namespace {

const char* kVertexShader = R"(
attribute vec3 aPos;    // homogeneous target position (x w, y w, w); w is 1 but in perspective
attribute vec2 aUv;
uniform vec2 uTarget;   // target size in pixels
uniform float uFlip;    // 1: rows counted from the bottom (a window's framebuffer)
varying vec2 vUv;
void main() {
  vec2 ndc = aPos.xy / uTarget * 2.0 - aPos.z;
  if (uFlip > 0.5) ndc.y = -ndc.y;
  gl_Position = vec4(ndc, 0.0, aPos.z);
  vUv = aUv;
})";

// Three fragment programs, one for each kind of draw: a solid premultiplied colour; a texture faded by
// an alpha factor; and that times a second texture's alpha (or 1 - it). One program branching on
// uniforms costs a software rasteriser (llvmpipe) both texture reads on every pixel of every fill.
const char* kSolidShader = R"(
precision mediump float;
uniform vec4 uColor;      // premultiplied colour
void main() {
  gl_FragColor = uColor;
})";

const char* kTexturedShader = R"(
precision mediump float;
uniform sampler2D uTex;
uniform vec4 uColor;      // the fade factor in alpha
varying vec2 vUv;
void main() {
  gl_FragColor = texture2D(uTex, vUv) * uColor.a;
})";

const char* kMaskedShader = R"(
precision mediump float;
uniform sampler2D uTex;
uniform vec4 uColor;      // the fade factor in alpha
uniform sampler2D uMask;
uniform float uReverse;   // 1: every channel times 1 - the mask's alpha instead
uniform vec4 uMaskMap;    // mask coordinates = texture coordinates * xy + zw
varying vec2 vUv;
void main() {
  vec4 c = texture2D(uTex, vUv) * uColor.a;
  float m = texture2D(uMask, vUv * uMaskMap.xy + uMaskMap.zw).a;
  c *= mix(m, 1.0 - m, uReverse);
  gl_FragColor = c;
})";

class GlSurface final : public GraphicsSurface {
 public:
  GlSurface(int32_t w, int32_t h, GLuint tex, GLuint fbo, std::shared_ptr<const uint32_t> generation)
      : width_(w),
        height_(h),
        tex_(tex),
        fbo_(fbo),
        generation_(std::move(generation)),
        made_(*generation_) {}
  // A window's default framebuffer.
  GlSurface(int32_t w, int32_t h, SDL_Window* window, std::shared_ptr<const uint32_t> generation)
      : width_(w),
        height_(h),
        tex_(0),
        fbo_(0),
        window_(window),
        generation_(std::move(generation)),
        made_(*generation_) {}
  ~GlSurface() override {
    if (IsAlive() && !window_) {
      glDeleteFramebuffers(1, &fbo_);
      glDeleteTextures(1, &tex_);
    }
  }
  int32_t Width() const override { return width_; }
  int32_t Height() const override { return height_; }
  bool IsAlive() const override { return *generation_ == made_; }
  GLuint Texture() const { return tex_; }
  GLuint Framebuffer() const { return fbo_; }
  SDL_Window* Window() const { return window_; }  // null for a texture

 private:
  int32_t width_, height_;
  GLuint tex_, fbo_;
  SDL_Window* window_ = nullptr;
  std::shared_ptr<const uint32_t> generation_;  // the device's context generation (outlives the device)
  uint32_t made_;
};

void Swizzle(uint8_t* row, int32_t pixels) {  // BGRA <-> RGBA in place
  for (int32_t i = 0; i < pixels; ++i) std::swap(row[i * 4], row[i * 4 + 2]);
}

class GlesGraphics final : public GraphicsDevice {
 public:
  ~GlesGraphics() override {
    DestroyContext();
    if (deviceWindow_) SDL_DestroyWindow(deviceWindow_);
    if (videoStarted_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  bool Init() {
    SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "1");
    SDL_SetHint(SDL_HINT_OPENGL_ES_DRIVER, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    videoStarted_ = true;
    deviceWindow_ = SDL_CreateWindow("D3dWindow", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!deviceWindow_) return false;
    return MakeContext();
  }

  bool IsHardware() const override { return true; }
  GraphicsInfo GetInfo() const override { return info_; }

  std::unique_ptr<GraphicsSurface> CreateSurface(int32_t width, int32_t height) override {
    return MakeSurface(width, height, nullptr, 0);
  }
  std::unique_ptr<GraphicsSurface> CreateSurfaceFromPixels(int32_t width, int32_t height,
                                                           const uint8_t* pixels, int32_t stride) override {
    if (!pixels || stride < static_cast<int64_t>(width) * 4) return nullptr;
    return MakeSurface(width, height, pixels, stride);
  }

  std::unique_ptr<GraphicsSurface> CreateWindowSurface(NativeWindow* window, int32_t width,
                                                       int32_t height) override {
    auto* sdl = window ? static_cast<SDL_Window*>(window->GetBackendHandle()) : nullptr;
    if (!sdl || lost_ || !context_ || width < 1 || height < 1 ||
        !(SDL_GetWindowFlags(sdl) & SDL_WINDOW_OPENGL) || !MakeCurrentOn(sdl))
      return nullptr;
    // Drawing only what changed needs the rest of the last frame still in the buffer after a swap.
    const EGLDisplay display = eglGetCurrentDisplay();
    const EGLSurface surface = eglGetCurrentSurface(EGL_DRAW);
    const bool kept = display != EGL_NO_DISPLAY && surface != EGL_NO_SURFACE &&
                      eglSurfaceAttrib(display, surface, EGL_SWAP_BEHAVIOR, EGL_BUFFER_PRESERVED) == EGL_TRUE;
    if (!kept) {
      if (!stack_.empty()) Bind(stack_.back());
      return nullptr;
    }
    // The GL library takes a window's new size for its buffer at a swap, not before: a buffer made for a
    // window whose size changed is swapped once (what it shows until the first frame is unpainted either
    // way), so that the first frame is drawn at the new size rather than into the buffer of the size
    // before, which would leave the rows the window gained unpainted.
    SDL_GL_SwapWindow(sdl);
    if (!stack_.empty()) Bind(stack_.back());
    return std::make_unique<GlSurface>(width, height, sdl, generation_);
  }

  bool BeginDraw(GraphicsSurface* target) override {
    auto* t = Usable(target);
    if (!t) return false;
    stack_.push_back({t, {0, 0, t->Width(), t->Height()}});
    Bind(stack_.back());
    return true;
  }
  void EndDraw() override {
    if (stack_.empty()) return;
    stack_.pop_back();
    if (!stack_.empty() && !lost_) Bind(stack_.back());
  }
  void SetClip(const PixelRect& clip) override {
    if (stack_.empty()) return;
    Frame& f = stack_.back();
    f.clip = clip.Intersect({0, 0, f.target->Width(), f.target->Height()});
    if (!lost_) Bind(f);
  }
  void Clear(const PixelRect& area, uint32_t argb) override {
    if (!Drawing()) return;
    const Frame& f = stack_.back();
    const PixelRect r = area.Intersect(f.clip);
    if (r.IsEmpty()) return;
    Scissor(f, r);
    glClearColor(((argb >> 16) & 0xFF) / 255.0f, ((argb >> 8) & 0xFF) / 255.0f, (argb & 0xFF) / 255.0f,
                 (argb >> 24) / 255.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    Bind(f);
  }
  void FillRect(const Affine& m, double width, double height, uint32_t argb) override {
    if (!Drawing() || !(width > 0) || !(height > 0) || !m.IsFinite() || (argb >> 24) == 0) return;
    if (m.a * m.d - m.b * m.c == 0) return;
    Use(kSolid);
    glUniform4f(Prog().uColor, ((argb >> 16) & 0xFF) / 255.0f, ((argb >> 8) & 0xFF) / 255.0f,
                (argb & 0xFF) / 255.0f, (argb >> 24) / 255.0f);
    // An opaque colour over anything is itself (src + dst x 0): drawn without reading the target.
    const bool opaque = (argb >> 24) == 0xFF;
    if (opaque) glDisable(GL_BLEND);
    DrawQuad(m, width, height);
    if (opaque) glEnable(GL_BLEND);
  }
  void DrawSurface(GraphicsSurface* source, const Affine& m, uint8_t alpha) override {
    auto* src = UsableSource(source);
    if (!Drawing() || !src || alpha == 0 || !m.IsFinite() || m.a * m.d - m.b * m.c == 0) return;
    glBindTexture(GL_TEXTURE_2D, src->Texture());
    const bool integerPlacement =
        m.a == 1 && m.b == 0 && m.c == 0 && m.d == 1 && m.e == std::floor(m.e) && m.f == std::floor(m.f);
    const GLint filter = integerPlacement ? GL_NEAREST : GL_LINEAR;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    Use(kTextured);
    glUniform4f(Prog().uColor, 1.0f, 1.0f, 1.0f, alpha / 255.0f);
    DrawQuad(m, src->Width(), src->Height());
  }

  void DrawSurfaceArea(GraphicsSurface* source, const SourceArea& area, const Affine& m, double width,
                       double height, uint8_t alpha) override {
    auto* src = UsableSource(source);
    if (!Drawing() || !src || alpha == 0 || !Placeable(m, width, height, area)) return;
    glBindTexture(GL_TEXTURE_2D, src->Texture());
    SetFilter(IsExact(m, width, height, area));
    Use(kTextured);
    glUniform4f(Prog().uColor, 1.0f, 1.0f, 1.0f, alpha / 255.0f);
    const double sw = src->Width(), sh = src->Height();
    DrawQuad(m, width, height, area.left / sw, area.top / sh, area.right / sw, area.bottom / sh);
  }

  void DrawSurfaceAreaProjective(GraphicsSurface* source, const SourceArea& area, const Projective& m,
                                 double width, double height, uint8_t alpha) override {
    if (m.IsAffine()) {
      DrawSurfaceArea(source, area, m.ToAffine(), width, height, alpha);
      return;
    }
    auto* src = UsableSource(source);
    if (!Drawing() || !src || alpha == 0 || !m.IsFinite() || !Placeable(Affine{}, width, height, area))
      return;
    glBindTexture(GL_TEXTURE_2D, src->Texture());
    SetFilter(false);
    Use(kTextured);
    glUniform4f(Prog().uColor, 1.0f, 1.0f, 1.0f, alpha / 255.0f);
    const double sw = src->Width(), sh = src->Height();
    DrawQuad(m, width, height, area.left / sw, area.top / sh, area.right / sw, area.bottom / sh);
  }

  // The mask is read in the same pass from texture unit 1.
  void DrawSurfaceMasked(GraphicsSurface* source, const SourceArea& area, GraphicsSurface* mask,
                         const SourceArea& maskArea, bool reverse, const Affine& m, double width,
                         double height, uint8_t alpha) override {
    auto* src = UsableSource(source);
    auto* msk = UsableSource(mask);
    if (!Drawing() || !src || !msk || alpha == 0 || !Placeable(m, width, height, area) ||
        !std::isfinite(maskArea.left) || !std::isfinite(maskArea.top) || !std::isfinite(maskArea.right) ||
        !std::isfinite(maskArea.bottom))
      return;
    const double sw = src->Width(), sh = src->Height(), mw = msk->Width(), mh = msk->Height();
    const double au = (area.right - area.left) / sw, av = (area.bottom - area.top) / sh;
    const double kx = au != 0 ? (maskArea.right - maskArea.left) / mw / au : 0;
    const double ky = av != 0 ? (maskArea.bottom - maskArea.top) / mh / av : 0;
    const bool exact = IsExact(m, width, height, area) &&
                       maskArea.right - maskArea.left == area.right - area.left &&
                       maskArea.bottom - maskArea.top == area.bottom - area.top &&
                       maskArea.left == std::floor(maskArea.left) && maskArea.top == std::floor(maskArea.top);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, msk->Texture());
    SetFilter(exact);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, src->Texture());
    SetFilter(exact);
    Use(kMasked);
    glUniform1f(Prog().uReverse, reverse ? 1.0f : 0.0f);
    glUniform4f(Prog().uMaskMap, static_cast<float>(kx), static_cast<float>(ky),
                static_cast<float>(maskArea.left / mw - area.left / sw * kx),
                static_cast<float>(maskArea.top / mh - area.top / sh * ky));
    glUniform4f(Prog().uColor, 1.0f, 1.0f, 1.0f, alpha / 255.0f);
    DrawQuad(m, width, height, area.left / sw, area.top / sh, area.right / sw, area.bottom / sh);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
  }

  // A window's buffer is read as it is shown: rows counted from the bottom, alpha as it keeps it
  // (opaque where it keeps none).
  bool ReadPixels(GraphicsSurface* source, const PixelRect& area, uint8_t* out, int32_t stride) override {
    auto* src = Usable(source);
    if (!src || !out || area.IsEmpty() || area.left < 0 || area.top < 0 || area.right > src->Width() ||
        area.bottom > src->Height() || stride < static_cast<int64_t>(area.Width()) * 4)
      return false;
    const bool window = src->Window() != nullptr;
    if (window && !MakeCurrentOn(src->Window())) return false;
    glBindFramebuffer(GL_FRAMEBUFFER, src->Framebuffer());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    const int32_t w = area.Width(), h = area.Height();
    std::vector<uint8_t> rows(static_cast<size_t>(w) * 4 * h);
    glReadPixels(area.left, window ? src->Height() - area.bottom : area.top, w, h, GL_RGBA, GL_UNSIGNED_BYTE,
                 rows.data());
    for (int32_t y = 0; y < h; ++y) {
      uint8_t* dst = out + static_cast<size_t>(y) * stride;
      std::memcpy(dst, &rows[static_cast<size_t>(window ? h - 1 - y : y) * w * 4],
                  static_cast<size_t>(w) * 4);
      Swizzle(dst, w);
    }
    if (!stack_.empty()) Bind(stack_.back());
    return glGetError() == GL_NO_ERROR;
  }

  bool WritePixels(GraphicsSurface* target, const PixelRect& area, const uint8_t* pixels,
                   int32_t stride) override {
    auto* t = Usable(target);
    if (!t || !t->Texture() || !pixels || area.IsEmpty() || area.left < 0 || area.top < 0 ||
        area.right > t->Width() || area.bottom > t->Height() ||
        stride < static_cast<int64_t>(area.Width()) * 4)
      return false;
    const int32_t w = area.Width();
    std::vector<uint8_t> rgba(static_cast<size_t>(w) * 4 * area.Height());
    for (int32_t y = 0; y < area.Height(); ++y) {
      uint8_t* row = &rgba[static_cast<size_t>(y) * w * 4];
      std::memcpy(row, pixels + static_cast<size_t>(y) * stride, static_cast<size_t>(w) * 4);
      Swizzle(row, w);
    }
    glBindTexture(GL_TEXTURE_2D, t->Texture());
    glTexSubImage2D(GL_TEXTURE_2D, 0, area.left, area.top, w, area.Height(), GL_RGBA, GL_UNSIGNED_BYTE,
                    rgba.data());
    return glGetError() == GL_NO_ERROR;
  }

  bool Present(GraphicsSurface* source, NativeWindow* window, const PixelRect& area) override {
    auto* src = Usable(source);
    auto* sdl = window ? static_cast<SDL_Window*>(window->GetBackendHandle()) : nullptr;
    if (!src || !sdl) return false;
    if (src->Window()) {
      // Drawn into the window's buffer already: the swap shows it, and the buffer keeps it.
      if (src->Window() != sdl || !MakeCurrentOn(sdl)) return false;
      SDL_GL_SetSwapInterval(0);
      SDL_GL_SwapWindow(sdl);
      if (!stack_.empty()) Bind(stack_.back());
      return glGetError() == GL_NO_ERROR;
    }
    if (ForeignGlContextCount() != foreignSeen_) SDL_GL_MakeCurrent(sdl, nullptr);
    if (SDL_GL_MakeCurrent(sdl, context_) != 0) return false;
    SDL_GL_SetSwapInterval(0);  // presented at once, not held until the vertical blank
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(sdl, &w, &h);
    // The whole surface goes to the back buffer (its content is undefined after a swap); only `area`
    // was drawn since the last present.
    (void)area;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, w, h);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    SetView(w, h, true);
    glBindTexture(GL_TEXTURE_2D, src->Texture());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    Use(kTextured);
    glUniform4f(Prog().uColor, 1, 1, 1, 1);
    DrawQuad(Affine{}, src->Width(), src->Height());
    SDL_GL_SwapWindow(sdl);
    glEnable(GL_BLEND);
    glEnable(GL_SCISSOR_TEST);
    SDL_GL_MakeCurrent(deviceWindow_, context_);
    if (!stack_.empty()) Bind(stack_.back());
    return glGetError() == GL_NO_ERROR;
  }

  // GL ES 2 has no fences: the query flushes the frame's commands, and asking for its end finishes them.
  void IssueFrameQuery() override {
    if (lost_ || !context_) return;
    glFlush();
    frameQueued_ = true;
  }
  bool IsFrameDone() override {
    if (frameQueued_ && !lost_ && context_) glFinish();
    frameQueued_ = false;
    return true;
  }

  bool IsLost() const override { return lost_; }
  void SimulateLoss() override {
    // Everything made on the context is gone, as after a real reset of the device.
    lost_ = true;
    DestroyContext();
  }
  bool Reset() override {
    if (!lost_) return true;
    if (!MakeContext()) return false;
    lost_ = false;
    for (Frame& f : stack_)
      if (!f.target->IsAlive()) {
        stack_.clear();
        break;
      }
    return true;
  }

 private:
  enum { kSolid = 0, kTextured = 1, kMasked = 2, kPrograms = 3 };
  struct Program {
    GLuint id = 0;
    GLint uTarget = -1, uFlip = -1, uColor = -1, uReverse = -1, uMaskMap = -1;
    float width = -1, height = -1, flip = -1;  // the values its uniforms hold
  };
  struct Frame {
    GlSurface* target;
    PixelRect clip;
  };

  bool MakeContext() {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    context_ = SDL_GL_CreateContext(deviceWindow_);
    if (!context_) return false;
    SDL_GL_MakeCurrent(deviceWindow_, context_);
    ++*generation_;
    if (!BuildProgram()) {
      DestroyContext();
      return false;
    }
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    info_.renderer = renderer ? renderer : "";
    info_.version = version ? version : "";
    info_.maxSurfaceSize = maxSize;
    info_.accelerated = info_.renderer.find("llvmpipe") == std::string::npos &&
                        info_.renderer.find("softpipe") == std::string::npos &&
                        info_.renderer.find("swrast") == std::string::npos;
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_SCISSOR_TEST);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    return true;
  }

  void DestroyContext() {
    if (!context_) return;
    for (Program& p : programs_) {
      if (p.id) glDeleteProgram(p.id);
      p = Program();
    }
    current_ = -1;
    if (buffer_) glDeleteBuffers(1, &buffer_);
    buffer_ = 0;
    SDL_GL_MakeCurrent(deviceWindow_, nullptr);
    SDL_GL_DeleteContext(context_);
    context_ = nullptr;
    ++*generation_;  // every surface of the old context is dead now
  }

  static GLuint Compile(GLenum type, const char* text) {
    GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &text, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
      glDeleteShader(s);
      return 0;
    }
    return s;
  }

  bool BuildProgram() {
    const char* fragments[kPrograms] = {kSolidShader, kTexturedShader, kMaskedShader};
    for (int k = 0; k < kPrograms; ++k) {
      GLuint vs = Compile(GL_VERTEX_SHADER, kVertexShader), fs = Compile(GL_FRAGMENT_SHADER, fragments[k]);
      if (!vs || !fs) {
        if (vs) glDeleteShader(vs);
        if (fs) glDeleteShader(fs);
        return false;
      }
      Program& p = programs_[k];
      p.id = glCreateProgram();
      glAttachShader(p.id, vs);
      glAttachShader(p.id, fs);
      glBindAttribLocation(p.id, 0, "aPos");
      glBindAttribLocation(p.id, 1, "aUv");
      glLinkProgram(p.id);
      glDeleteShader(vs);
      glDeleteShader(fs);
      GLint ok = 0;
      glGetProgramiv(p.id, GL_LINK_STATUS, &ok);
      if (!ok) return false;
      glUseProgram(p.id);
      p.uTarget = glGetUniformLocation(p.id, "uTarget");
      p.uFlip = glGetUniformLocation(p.id, "uFlip");
      p.uColor = glGetUniformLocation(p.id, "uColor");
      p.uReverse = glGetUniformLocation(p.id, "uReverse");
      p.uMaskMap = glGetUniformLocation(p.id, "uMaskMap");
      glUniform1i(glGetUniformLocation(p.id, "uTex"), 0);
      glUniform1i(glGetUniformLocation(p.id, "uMask"), 1);
    }
    current_ = -1;
    Use(kSolid);
    glGenBuffers(1, &buffer_);
    glBindBuffer(GL_ARRAY_BUFFER, buffer_);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    return glGetError() == GL_NO_ERROR;
  }

  // The program of a kind of draw in use, with the target size and row order of the current target.
  void Use(int kind) {
    Program& p = programs_[kind];
    if (current_ != kind) glUseProgram(p.id);
    current_ = kind;
    if (p.width != viewWidth_ || p.height != viewHeight_) glUniform2f(p.uTarget, viewWidth_, viewHeight_);
    if (p.flip != viewFlip_) glUniform1f(p.uFlip, viewFlip_);
    p.width = viewWidth_;
    p.height = viewHeight_;
    p.flip = viewFlip_;
  }
  const Program& Prog() const { return programs_[current_]; }
  void SetView(int32_t width, int32_t height, bool flip) {
    viewWidth_ = static_cast<float>(width);
    viewHeight_ = static_cast<float>(height);
    viewFlip_ = flip ? 1.0f : 0.0f;
  }

  std::unique_ptr<GraphicsSurface> MakeSurface(int32_t width, int32_t height, const uint8_t* pixels,
                                               int32_t stride) {
    if (lost_ || !context_ || width < 1 || height < 1 || width > info_.maxSurfaceSize ||
        height > info_.maxSurfaceSize || !MakeCurrent())
      return nullptr;
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4, 0);
    if (pixels)
      for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = &rgba[static_cast<size_t>(y) * width * 4];
        std::memcpy(row, pixels + static_cast<size_t>(y) * stride, static_cast<size_t>(width) * 4);
        Swizzle(row, width);
      }
    while (glGetError() != GL_NO_ERROR) {
    }
    GLuint tex = 0, fbo = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (!complete || glGetError() != GL_NO_ERROR) {
      glDeleteFramebuffers(1, &fbo);
      glDeleteTextures(1, &tex);
      if (!stack_.empty()) Bind(stack_.back());
      return nullptr;
    }
    if (!stack_.empty()) Bind(stack_.back());
    return std::make_unique<GlSurface>(width, height, tex, fbo, generation_);
  }

  static bool Placeable(const Affine& m, double width, double height, const SourceArea& area) {
    return m.IsFinite() && m.a * m.d - m.b * m.c != 0 && width > 0 && height > 0 && std::isfinite(width) &&
           std::isfinite(height) && std::isfinite(area.left) && std::isfinite(area.top) &&
           std::isfinite(area.right) && std::isfinite(area.bottom);
  }
  // Texels meet pixels one to one: sampled at their centres, not blended with their neighbours.
  static bool IsExact(const Affine& m, double width, double height, const SourceArea& area) {
    return m.a == 1 && m.b == 0 && m.c == 0 && m.d == 1 && m.e == std::floor(m.e) && m.f == std::floor(m.f) &&
           area.right - area.left == width && area.bottom - area.top == height &&
           area.left == std::floor(area.left) && area.top == std::floor(area.top);
  }
  static void SetFilter(bool exact) {
    const GLint filter = exact ? GL_NEAREST : GL_LINEAR;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  }

  GlSurface* Usable(GraphicsSurface* s) {
    auto* g = dynamic_cast<GlSurface*>(s);
    return (g && !lost_ && context_ && g->IsAlive() && MakeCurrent()) ? g : nullptr;
  }
  // A surface with pixels of its own (not a window's).
  GlSurface* UsableSource(GraphicsSurface* s) {
    GlSurface* g = Usable(s);
    return g && !g->Window() ? g : nullptr;
  }
  bool Drawing() const { return !lost_ && context_ && !stack_.empty() && stack_.back().target->IsAlive(); }
  // Destroying the window a context was last current on leaves no context current (SDL does so), as
  // when a program's window closes: the device's own window takes the context back.
  // Another context made current behind SDL's back (ForeignGlContextCount moved) is replaced by ours even
  // where SDL believes ours is still current.
  // While a window's buffer is the target, the context is current on that window (its default
  // framebuffer is the window's); otherwise on whichever window it was last made current on.
  bool MakeCurrent() {
    const uint64_t foreign = ForeignGlContextCount();
    if (SDL_GL_GetCurrentContext() == context_ && foreign == foreignSeen_) return true;
    if (foreign != foreignSeen_) SDL_GL_MakeCurrent(deviceWindow_, nullptr);
    foreignSeen_ = foreign;
    SDL_Window* on =
        !stack_.empty() && stack_.back().target->Window() ? stack_.back().target->Window() : deviceWindow_;
    if (SDL_GL_MakeCurrent(on, context_) != 0) return false;
    if (!stack_.empty()) Bind(stack_.back());
    return true;
  }
  bool MakeCurrentOn(SDL_Window* window) {
    const uint64_t foreign = ForeignGlContextCount();
    if (SDL_GL_GetCurrentContext() == context_ && SDL_GL_GetCurrentWindow() == window &&
        foreign == foreignSeen_)
      return true;
    if (foreign != foreignSeen_) SDL_GL_MakeCurrent(deviceWindow_, nullptr);
    foreignSeen_ = foreign;
    return SDL_GL_MakeCurrent(window, context_) == 0;
  }

  // The scissor box of a target's area (a window's framebuffer counts rows from the bottom).
  static void Scissor(const Frame& f, const PixelRect& r) {
    const int32_t w = std::max(0, r.Width()), h = std::max(0, r.Height());
    glScissor(r.left, f.target->Window() ? f.target->Height() - r.top - h : r.top, w, h);
  }

  void Bind(const Frame& f) {
    if (SDL_Window* window = f.target->Window()) MakeCurrentOn(window);
    glBindFramebuffer(GL_FRAMEBUFFER, f.target->Framebuffer());
    glViewport(0, 0, f.target->Width(), f.target->Height());
    Scissor(f, f.clip);
    SetView(f.target->Width(), f.target->Height(), f.target->Window() != nullptr);
  }

  void DrawQuad(const Affine& m, double w, double h, double u0 = 0, double v0 = 0, double u1 = 1,
                double v1 = 1) {
    DrawQuad(Projective::FromAffine(m), w, h, u0, v0, u1, v1);
  }
  // In perspective the corners keep their w: GL ES interpolates the texture coordinates across the
  // plane and clips away what lies behind the eye.
  void DrawQuad(const Projective& m, double w, double h, double u0, double v0, double u1, double v1) {
    // Triangle strip: top-left, bottom-left, top-right, bottom-right.
    const double corners[4][2] = {{0, 0}, {0, h}, {w, 0}, {w, h}};
    const float uv[4][2] = {{static_cast<float>(u0), static_cast<float>(v0)},
                            {static_cast<float>(u0), static_cast<float>(v1)},
                            {static_cast<float>(u1), static_cast<float>(v0)},
                            {static_cast<float>(u1), static_cast<float>(v1)}};
    float v[20];
    for (int i = 0; i < 4; ++i) {
      const double x = corners[i][0], y = corners[i][1];
      v[i * 5] = static_cast<float>(m.a * x + m.c * y + m.e);
      v[i * 5 + 1] = static_cast<float>(m.b * x + m.d * y + m.f);
      v[i * 5 + 2] = static_cast<float>(m.p * x + m.q * y + m.r);
      v[i * 5 + 3] = uv[i][0];
      v[i * 5 + 4] = uv[i][1];
    }
    glBindBuffer(GL_ARRAY_BUFFER, buffer_);
    glBufferData(GL_ARRAY_BUFFER, sizeof(v), v, GL_STREAM_DRAW);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 20, nullptr);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 20, reinterpret_cast<const void*>(12));
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  }

  SDL_Window* deviceWindow_ = nullptr;
  SDL_GLContext context_ = nullptr;
  uint64_t foreignSeen_ = 0;  // ForeignGlContextCount when our context was last made current
  bool videoStarted_ = false;
  bool lost_ = false;
  bool frameQueued_ = false;
  std::shared_ptr<uint32_t> generation_ = std::make_shared<uint32_t>(0);
  Program programs_[kPrograms];
  int current_ = -1;
  float viewWidth_ = 1, viewHeight_ = 1, viewFlip_ = 0;  // the target the next draw goes to
  GLuint buffer_ = 0;
  GraphicsInfo info_;
  std::vector<Frame> stack_;
};

}  // namespace

std::unique_ptr<GraphicsDevice> CreateGlesGraphics() {
  auto device = std::make_unique<GlesGraphics>();
  if (!device->Init()) return nullptr;
  return device;
}

}  // namespace plat
