// Declared by name and base so far.
@init(classes)
script {
package zinth.errors {
    @index(0) @placeholder(bodies)
    public dynamic class IllegalOperationError extends Error {
    }
}
}
