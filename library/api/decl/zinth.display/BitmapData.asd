// Declared by name, base, interfaces and metadata so far; its members come
// with the bitmap natives.
@init(classes)
script {
package zinth.display {
    [native(cls="BitmapDataClass", instance="BitmapDataObject", methods="auto")]
    @index(256) @placeholder(bodies)
    public class BitmapData implements IBitmapDrawable {
    }
}
}
