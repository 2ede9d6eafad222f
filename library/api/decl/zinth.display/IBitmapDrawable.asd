@init(classes)
script {
package zinth.display {
    @index(17) @cinit(constants)
    public interface IBitmapDrawable {
    }
}
}
