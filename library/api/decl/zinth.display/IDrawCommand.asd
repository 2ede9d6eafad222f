@init(classes)
script {
package zinth.display {
    @index(178) @cinit(constants)
    public interface IDrawCommand {
    }
}
}
