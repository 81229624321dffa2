// One frame: background, floor grid, the particles' tetrahedra, the overlay, present.
#include <algorithm>

#include "render/renderer_internal.h"

namespace tetrabloom {
namespace {

// The floor grid's RGBA colour: faint blue lines.
constexpr float kGridColor[4] = {0.5f, 0.5f, 1.0f, 0.1f};
// Each particle takes two RGBA32F texels (eight floats) in the particle buffer written by
// DrawParticlesFast.
constexpr int kTexelsPerParticle = 2;
// Vertices of one draw at most: gl_VertexID and the draw's count are 32-bit signed. A particle of
// the last generation a scene can hold fits in one.
constexpr std::uint64_t kMaxDrawVertices = std::uint64_t{1} << 30;
static_assert(kMeshVertices * (std::uint64_t{1} << (2 * (kGenerationMaxLimit - 1))) <=
              kMaxDrawVertices);

// A null callback means the frame never stops early.
bool Stopped(const FrameInputs& inputs) {
  return inputs.stopRequested != nullptr && inputs.stopRequested();
}

// An entry holding texture 0 is drawn with r.noTexture instead.
GLuint TextureOf(const Renderer& r, std::uint32_t entry) {
  const GLuint texture = r.textures.entries[entry];
  return texture != 0 ? texture : r.noTexture;
}

// At least 1, so that the "mod n" arithmetic never divides by zero when no textures are loaded.
std::uint32_t TextureCount(const Renderer& r) {
  return static_cast<std::uint32_t>(std::max<std::size_t>(r.textures.entries.size(), 1));
}

// Uploads a generation's centroids once as a texture buffer, 16 bytes per centroid (one RGBA32F
// texel). It returns false, before creating anything, when the count exceeds the texel limit, and
// the fast path then refuses the frame.
bool MakeCentroidBuffer(Renderer& r, const Generation& generation, CentroidBuffer& c) {
  if (generation.count > r.maxBufferTexels) return false;
  glGenBuffers(1, &c.buffer);
  glBindBuffer(GL_TEXTURE_BUFFER, c.buffer);
  glBufferData(GL_TEXTURE_BUFFER, static_cast<GLsizeiptr>(generation.count) * 16,
               generation.centroids, GL_STATIC_DRAW);
  glGenTextures(1, &c.texture);
  glBindTexture(GL_TEXTURE_BUFFER, c.texture);
  glTexBuffer(GL_TEXTURE_BUFFER, GL_RGBA32F, c.buffer);
  glBindTexture(GL_TEXTURE_BUFFER, 0);
  // Binding the texture here changed GL state behind the effect's record of bound textures, so the
  // next apply must set everything again.
  InvalidateEffectState(r.effect);
  c.extent = GenerationExtent(generation);
  return true;
}

// Drops from r.order the particles whose bounding sphere lies wholly outside the frame's view:
// none of their tetrahedra could reach a pixel (nor the depth buffer inside the viewport).
void CullParticles(Renderer& r, const FractalScene& scene) {
  const Matrix4 view = LookAtLH(scene.camera.eye, scene.camera.at, scene.camera.up);
  const Frustum frustum = MakeFrustum(Multiply(view, r.projectionMatrix));
  const float unitRadius = TetrahedronRadius(scene.unitTetrahedron);
  // Relies on each visible generation's centroid extent, which DrawParticlesFast creates before it
  // calls this.
  std::erase_if(r.order, [&](std::uint32_t i) {
    const Particle& p = scene.particles[i];
    const Generation& g = *scene.generationTable[p.generation - 1];
    const float radius = ParticleRadius(p, g, r.centroidBuffers[p.generation - 1].extent,
                                        unitRadius, r.settings.textureColor[3]);
    return SphereOutside(frustum, p.position, radius);
  });
}

}  // namespace

// One draw per tetrahedron: the colour is set per particle, and the world matrix and texture per
// tetrahedron. Particles whose generation has no table entry are skipped, and a stop request is
// checked once per particle.
void DrawParticlesReference(Renderer& r, const FractalScene& scene, bool (*stopRequested)()) {
  const std::uint32_t n = TextureCount(r);
  const std::size_t generations = scene.generationTable.size();
  for (std::uint32_t i = 0; i < scene.particles.size(); ++i) {
    if (stopRequested != nullptr && stopRequested()) return;
    const Particle& particle = scene.particles[i];
    if (particle.generation < 1 || static_cast<std::size_t>(particle.generation) > generations) {
      continue;
    }
    const Generation& g = *scene.generationTable[particle.generation - 1];
    const ParticleDrawing d = PrepareParticle(particle, g, r.settings.textureColor);
    SetEffectFloats(r.effect, r.meshColor, d.color, 4);
    for (std::uint32_t j = 0; j < static_cast<std::uint32_t>(g.count); ++j) {
      // Texture (i + j) mod n: with 3 textures, particle 4's tetrahedron 1 takes texture 2.
      SetEffectTexture(r.effect, r.diffuse, TextureOf(r, (i + j) % n));
      r.worldMatrix = TetrahedronWorld(d, g.centroids + 4 * static_cast<std::size_t>(j));
      SetEffectFloats(r.effect, r.world, &r.worldMatrix.m[0][0], 16);
      ApplyTechnique(r.effect, r.techniqueRender);
      glDrawElements(GL_TRIANGLES, kMeshVertices, GL_UNSIGNED_INT, nullptr);
    }
  }
}

// Returns false only before anything is drawn, so RenderFrame can fall back to the reference path
// without drawing twice. Once drawing starts, it returns true even when stopped.
bool DrawParticlesFast(Renderer& r, const FractalScene& scene, bool (*stopRequested)()) {
  if (r.techniqueInstanced < 0) return false;
  const std::uint32_t n = TextureCount(r);
  const std::size_t generations = scene.generationTable.size();
  const std::size_t count = scene.particles.size();
  if (count * kTexelsPerParticle > static_cast<std::size_t>(r.maxBufferTexels)) return false;
  // Everything that can refuse comes before the first draw.
  for (const Particle& p : scene.particles) {
    if (p.generation < 1 || static_cast<std::size_t>(p.generation) > generations) return false;
    CentroidBuffer& centroids = r.centroidBuffers[p.generation - 1];
    if (centroids.texture == 0 &&
        !MakeCentroidBuffer(r, *scene.generationTable[p.generation - 1], centroids)) {
      return false;
    }
  }
  // The loop below draws runs of consecutive r.order entries that share a generation and an index
  // mod n, so the grouping decides how many draws there are.
  GroupParticles(scene, n, r.order);
  if (r.settings.tuning.cullParticles) CullParticles(r, scene);
  // The particles drawn: slots 0 .. drawn - 1 of the particle buffer.
  const std::size_t drawn = r.order.size();
  // Nothing is left to draw; true keeps the reference path from running.
  if (drawn == 0) return true;
  r.particleData.resize(drawn * kTexelsPerParticle * 4);
  for (std::size_t slot = 0; slot < drawn; ++slot) {
    const Particle& p = scene.particles[r.order[slot]];
    const Generation& g = *scene.generationTable[p.generation - 1];
    const ParticleDrawing d = PrepareParticle(p, g, r.settings.textureColor);
    // R * S holds cos * s and sin * s (each one product, as TetrahedronWorld has them) and s.
    float* out = &r.particleData[slot * kTexelsPerParticle * 4];
    // Texel 0 holds (cos * s, sin * s, s, alpha) and texel 1 holds the position with a zero pad.
    out[0] = d.rotationScale.m[0][0];
    out[1] = d.rotationScale.m[0][1];
    out[2] = d.rotationScale.m[2][2];
    out[3] = d.alpha;
    out[4] = d.position.x;
    out[5] = d.position.y;
    out[6] = d.position.z;
    out[7] = 0.0f;
  }
  const std::size_t bytes = r.particleData.size() * sizeof(float);
  if (r.particleBuffer == 0) {
    glGenBuffers(1, &r.particleBuffer);
    glGenTextures(1, &r.particleTexture);
  }
  glBindBuffer(GL_TEXTURE_BUFFER, r.particleBuffer);
  // Grows to at least double the size: 800 bytes, then a need for 900, gives 1600, so a steadily
  // growing scene reallocates rarely.
  if (bytes > r.particleBufferBytes) {
    r.particleBufferBytes = std::max(bytes, r.particleBufferBytes * 2);
    glBufferData(GL_TEXTURE_BUFFER, static_cast<GLsizeiptr>(r.particleBufferBytes), nullptr,
                 GL_STREAM_DRAW);
    glBindTexture(GL_TEXTURE_BUFFER, r.particleTexture);
    glTexBuffer(GL_TEXTURE_BUFFER, GL_RGBA32F, r.particleBuffer);
    glBindTexture(GL_TEXTURE_BUFFER, 0);
    // The texture binding above changed GL state without the effect knowing, so the next apply
    // binds everything again.
    InvalidateEffectState(r.effect);
  } else {
    // Orphan last frame's contents so the upload need not wait for its draws.
    glBufferData(GL_TEXTURE_BUFFER, static_cast<GLsizeiptr>(r.particleBufferBytes), nullptr,
                 GL_STREAM_DRAW);
  }
  glBufferSubData(GL_TEXTURE_BUFFER, 0, static_cast<GLsizeiptr>(bytes), r.particleData.data());
  SetEffectTexture(r.effect, r.particles, r.particleTexture);
  SetEffectFloats(r.effect, r.meshColor, r.settings.textureColor, 3);
  // The instanced technique builds its vertices from gl_VertexID and the buffer textures, so the
  // VAO has no attributes.
  glBindVertexArray(r.noAttributes);

  std::size_t a = 0;
  while (a < drawn) {
    // A stop between runs still returns true, so the reference path does not draw the rest.
    if (stopRequested != nullptr && stopRequested()) return true;
    const std::int32_t generation = scene.particles[r.order[a]].generation;
    const std::uint32_t residue = r.order[a] % n;
    std::size_t b = a + 1;
    while (b < drawn && scene.particles[r.order[b]].generation == generation &&
           r.order[b] % n == residue) {
      ++b;
    }
    const Generation& g = *scene.generationTable[generation - 1];
    SetEffectTexture(r.effect, r.centroids, r.centroidBuffers[generation - 1].texture);
    SetEffectInt(r.effect, r.stride, static_cast<std::int32_t>(n));
    const std::uint32_t tetrahedra = static_cast<std::uint32_t>(g.count);
    // Particle i takes texture (i + j) mod n for tetrahedron j: j = j0, j0 + n, ... all share
    // texture (residue + j0) mod n.
    for (std::uint32_t j0 = 0; j0 < std::min(tetrahedra, n); ++j0) {
      // This counts the tetrahedra j0, j0 + n, and so on below tetrahedra. With 10 tetrahedra and
      // n = 3, j0 = 0 gives 4 (0, 3, 6, 9), and j0 = 1 and j0 = 2 give 3 each.
      const std::uint32_t perParticle = (tetrahedra - j0 + n - 1) / n;
      const std::uint64_t particleVertices = std::uint64_t{kMeshVertices} * perParticle;
      SetEffectTexture(r.effect, r.diffuse, TextureOf(r, (residue + j0) % n));
      SetEffectInt(r.effect, r.perParticle, static_cast<std::int32_t>(perParticle));
      SetEffectInt(r.effect, r.first, static_cast<std::int32_t>(j0));
      for (std::size_t c = a; c < b;) {
        // Caps each draw so that its vertex count stays within kMaxDrawVertices; longer runs are
        // split over several draws.
        const std::size_t slots =
            std::min<std::uint64_t>(b - c, kMaxDrawVertices / particleVertices);
        // The shader reads particle slots from particleBase onward for this draw.
        SetEffectInt(r.effect, r.particleBase, static_cast<std::int32_t>(c));
        ApplyTechnique(r.effect, r.techniqueInstanced);
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(slots * particleVertices));
        c += slots;
      }
    }
    a = b;
  }
  return true;
}

// Draws one frame into r.framebuffer and shows it. kOk without showing anything means the window
// was not ready or a stop was requested; kFail means there is no context or no scene.
Result RenderFrame(const FrameInputs& inputs) {
  Renderer& r = AppRenderer();
  if (r.context == nullptr || inputs.scene == nullptr) return kFail;
  const FractalScene& scene = *inputs.scene;
  // A window its compositor does not show wants no frame: nothing is drawn, and the loop comes
  // back within the wait to see a quit.
  constexpr int kFrameWaitMs = 50;
  if (!WaitGlFrame(r.context, kFrameWaitMs)) return kOk;
  ApplyFrameSize(r);

  // The background is copied from the settings on the first drawn frame only; later frames keep
  // r.background.
  if (!r.backgroundKept) {
    std::copy(r.settings.backgroundColor, r.settings.backgroundColor + 4, r.background);
    r.backgroundKept = true;
  }
  float clear[4];
  ClearColour(r.background, inputs.sceneSeconds, clear);
  glBindFramebuffer(GL_FRAMEBUFFER, r.framebuffer);
  glClearColor(clear[0], clear[1], clear[2], clear[3]);
  glClearDepth(1.0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

  // One view matrix serves the grid and every particle draw this frame.
  const Matrix4 view = LookAtLH(scene.camera.eye, scene.camera.at, scene.camera.up);
  SetEffectFloats(r.effect, r.view, &view.m[0][0], 16);

  glBindVertexArray(r.grid.layout);
  SetEffectFloats(r.effect, r.meshColor, kGridColor, 4);
  // The grid sits at the world origin with no transform.
  r.worldMatrix = Translation(0.0f, 0.0f, 0.0f);
  SetEffectFloats(r.effect, r.world, &r.worldMatrix.m[0][0], 16);
  ApplyTechnique(r.effect, r.techniqueBasic);
  glDrawElements(GL_LINES, kGridVertices, GL_UNSIGNED_INT, nullptr);

  glBindVertexArray(r.mesh.layout);
  // The reference path also runs when the fast path refuses, for example when the instanced
  // technique is missing or a buffer exceeds the texel limit.
  if (r.settings.tuning.particlePath == ParticlePath::kReference ||
      !DrawParticlesFast(r, scene, inputs.stopRequested)) {
    DrawParticlesReference(r, scene, inputs.stopRequested);
  }
  glBindVertexArray(0);
  // A stopped frame is neither shown nor marked as drawn.
  if (Stopped(inputs)) return kOk;

  if (r.settings.infoEnable) DrawOverlay(r.overlay, r.settings, inputs, PanelScale(r));
  if (Stopped(inputs)) return kOk;

  // frameDrawn is set just before presenting, and only for a frame that ran to completion.
  r.frameDrawn = true;
  return ShowFrame(r);
}

}  // namespace tetrabloom
