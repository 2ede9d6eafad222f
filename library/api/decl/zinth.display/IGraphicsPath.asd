@init(classes)
script {
package zinth.display {
    @index(181) @cinit(constants)
    public interface IGraphicsPath {
    }
}
}
