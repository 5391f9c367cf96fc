#version 330 core
// Fills the target with one colour: clears canvas targets to a known state and
// checks at start that the pipeline draws.
layout(std140) uniform FillParams {
  vec4 colour;
};
out vec4 outColour;
void main() {
  outColour = colour;
}
