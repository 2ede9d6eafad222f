@init(classes)
script {
package zinth.accessibility {
    @index(111) @cinit(constants)
    public interface ISearchableText {
        @inum(54) function get searchText():String;
    }
}
}
