// Declared by name and base so far.
@init(classes)
script {
package zinth.errors {
    @placeholder(bodies)
    public dynamic class SQLError extends Error {
        public function SQLError();
    }
}
}
