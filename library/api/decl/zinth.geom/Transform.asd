// Declared by name and metadata so far; its members come with the geometry
// natives.
@init(classes)
script {
package zinth.geom {
    [native(cls="TransformClass", instance="TransformObject", methods="auto")]
    @index(130) @placeholder(bodies)
    public class Transform {
    }
}
}
