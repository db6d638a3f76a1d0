// One render texture of the water, sampled projectively and tinted, with the vertex
// colour's alpha.
uniform sampler2D scene;
uniform vec4 WaterTint;

void main()
{
    vec4 texel = texture2DProj(scene, gl_TexCoord[0]);
    gl_FragColor = vec4(texel.rgb * WaterTint.rgb * gl_Color.rgb, gl_Color.a);
}
