@init(classes)
script {
package zinth.display {
    @index(182) @cinit(constants)
    public interface IGraphicsStroke {
    }
}
}
