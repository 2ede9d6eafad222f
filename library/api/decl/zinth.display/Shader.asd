// Declared by name, base and metadata so far; its members come with the shader
// natives.
@init(classes)
script {
package zinth.display {
    [native(cls="ShaderClass", instance="ShaderObject", methods="auto")]
    @index(221) @placeholder(bodies)
    public class Shader {
    }
}
}
