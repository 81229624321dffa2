// The screensaver's effect: GLSL 3.30 core. The effect layer compiles it once per technique and
// stage, after a #version line and with <technique>_VS or <technique>_PS defined, and
// TB_CLIP_REMAP where the driver cannot take clip depth 0..1 directly.
#pragma technique Render
#pragma technique Basic
// The particles in few draws of 12 vertices per tetrahedron, no vertex buffer: each vertex finds
// its corner, tetrahedron and particle from gl_VertexID; the per-particle values and the
// centroids come from buffers.
#pragma technique RenderInstanced
// samLinear: trilinear filtering, wrap on u and v, for the texture txDiffuse.
#pragma sampler samLinear txDiffuse MIN_MAG_MIP_LINEAR WRAP WRAP

#ifdef GL_ARB_gpu_shader5
#extension GL_ARB_gpu_shader5 : enable
#define PRECISE precise
#else
#define PRECISE
#endif

uniform sampler2D txDiffuse;

// cbConstant: directional lights, used as they stand (not negated, not normalised). Nothing
// sets them, so they are constants: llvmpipe folds them into the pixel stage instead of loading
// 18 floats a pixel (the near-empty frame's particle pass takes 0.57 of the instructions).
const vec3 vLightDir[3] = vec3[3](vec3(-0.577, -0.577, 0.577), vec3(0.577, 0.577, -0.577),
                                  vec3(0.577, -0.577, -0.577));
const vec3 vLightCol[3] = vec3[3](vec3(1.00, 0.95, 0.95), vec3(0.65, 0.60, 0.60),
                                  vec3(0.25, 0.25, 0.25));

// cbChangeOnResize
uniform mat4 Projection;

// cbChangesEveryFrame. Matrices act on row vectors (v * M); GLSL spells that M * v for a matrix
// uploaded row by row.
uniform mat4 World;
uniform mat4 View;
uniform vec4 vMeshColor;
uniform float fTime;

// cbUserChanges
uniform float fEffectCoe;

vec4 ToClip(vec4 position) {
#ifdef TB_CLIP_REMAP
  position.z = 2.0 * position.z - position.w;
#endif
  return position;
}

vec4 TransformPosition(mat4 world, vec4 position) {
  return ToClip(Projection * (View * (world * position)));
}

// The upper-left 3x3 of world only; not renormalised, so the light follows world's scale.
vec3 TransformNormal(mat4 world, vec3 normal) {
  return mat3(world) * normal;
}

#if defined(Render_VS) || defined(RenderInstanced_VS)
out vec3 psNor;  // TEXCOORD0
out vec2 psTex;  // TEXCOORD1
#endif

#ifdef Render_VS
layout(location = 0) in vec4 Pos;  // POSITION (three components given, w = 1)
layout(location = 1) in vec3 Nor;  // NORMAL
layout(location = 2) in vec2 Tex;  // TEXCOORD0

void main() {
  gl_Position = TransformPosition(World, Pos);
  psNor = TransformNormal(World, Nor);
  psTex = Tex;
}
#endif

#ifdef RenderInstanced_VS
// The mesh's 12 vertices (three per face), as its vertex buffer holds them.
// w = 1 comes with the position, as the vertex buffer's default gives it: with a literal 1 the
// compiler folds the translation into the sum another way, and a few pixels of a captured scene
// (render_bench) differed from the reference's.
uniform vec4 vCornerPos[12];
uniform vec3 vCornerNor[12];
uniform vec2 vCornerTex[12];
// Two texels per particle: (cos * s, sin * s, s, alpha) of its turn and scale, then its position.
uniform samplerBuffer txParticles;
// Four floats per centroid of the particles' generation.
uniform samplerBuffer txCentroids;
uniform int iParticleBase;  // first particle of this draw in txParticles
uniform int iPerParticle;   // tetrahedra each particle draws in this draw
uniform int iFirst;         // first tetrahedron index j of each particle
uniform int iStride;        // step of j (the number of textures)
flat out vec4 psColor;

void main() {
  int tetrahedron = gl_VertexID / 12;
  int corner = gl_VertexID - tetrahedron * 12;
  int slot = tetrahedron / iPerParticle;
  int j = iFirst + (tetrahedron - slot * iPerParticle) * iStride;
  int p = (iParticleBase + slot) * 2;
  vec4 turn = texelFetch(txParticles, p);
  vec4 position = texelFetch(txParticles, p + 1);
  vec4 centre = texelFetch(txCentroids, j);
  // alpha * c, then + position, each rounded once like the world matrix made on the CPU.
  PRECISE vec3 offset = turn.w * centre.xyz;
  PRECISE vec3 translation = offset + position.xyz;
  // R * S * Tc * Tp: rotation about z times the uniform scale, then the translation.
  mat4 world = mat4(vec4(turn.x, turn.y, 0.0, 0.0), vec4(-turn.y, turn.x, 0.0, 0.0),
                    vec4(0.0, 0.0, turn.z, 0.0), vec4(translation, 1.0));
  gl_Position = TransformPosition(world, vCornerPos[corner]);
  psNor = TransformNormal(world, vCornerNor[corner]);
  psTex = vCornerTex[corner];
  psColor = vec4(vMeshColor.rgb, turn.w);
}
#endif

#if defined(Render_PS) || defined(RenderInstanced_PS)
in vec3 psNor;
in vec2 psTex;
out vec4 target;  // SV_Target

vec4 Shade(vec4 meshColor) {
  vec3 light = vec3(0.0);
  for (int i = 0; i < 3; ++i) light += clamp(vLightCol[i] * dot(psNor, vLightDir[i]), 0.0, 1.0);
  light = clamp(light + vec3(0.1), 0.0, 1.0);
  return texture(txDiffuse, psTex) * meshColor * vec4(light, 1.0);
}
#endif

#ifdef Render_PS
void main() {
  target = Shade(vMeshColor);
}
#endif

#ifdef RenderInstanced_PS
flat in vec4 psColor;
void main() {
  target = Shade(psColor);
}
#endif

#ifdef Basic_VS
layout(location = 0) in vec4 Pos;  // POSITION
void main() {
  gl_Position = TransformPosition(World, Pos);
}
#endif

#ifdef Basic_PS
out vec4 target;
void main() {
  target = vMeshColor;
}
#endif
