@init(classes)
script {
package zinth.display {
    @index(180) @cinit(constants)
    public interface IGraphicsFill {
    }
}
}
