// The water's reflection pass: texture matrix 1 takes the object-space position to the
// reflection texture; the alpha is the Fresnel term 0.15 + 0.85 (1 - cos)^2 of the angle
// between the normal and the direction to the eye. gl_ClipVertex keeps the user clip
// planes working.
uniform vec4 cEyePosObjSpace;

void main()
{
    gl_Position = ftransform();
    gl_ClipVertex = gl_ModelViewMatrix * gl_Vertex;
    gl_TexCoord[0] = gl_TextureMatrix[1] * gl_Vertex;
    vec3 toEye = normalize(cEyePosObjSpace.xyz - gl_Vertex.xyz);
    float facing = 1.0 - abs(dot(toEye, normalize(gl_Normal)));
    gl_FrontColor = vec4(gl_Color.rgb, clamp(0.15 + 0.85 * facing * facing, 0.0, 1.0));
}
