// Declared by name and base so far.
@init(classes)
script {
package zinth.errors {
    @index(3) @placeholder(bodies)
    public dynamic class InvalidSWFError extends Error {
    }
}
}
