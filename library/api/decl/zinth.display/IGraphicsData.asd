@init(classes)
script {
package zinth.display {
    @index(179) @cinit(constants)
    public interface IGraphicsData {
    }
}
}
