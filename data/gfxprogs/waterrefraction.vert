// The water's refraction pass: texture matrix 0 takes the object-space position to the
// refraction texture. gl_ClipVertex keeps the user clip planes working.
void main()
{
    gl_Position = ftransform();
    gl_ClipVertex = gl_ModelViewMatrix * gl_Vertex;
    gl_TexCoord[0] = gl_TextureMatrix[0] * gl_Vertex;
    gl_FrontColor = gl_Color;
}
