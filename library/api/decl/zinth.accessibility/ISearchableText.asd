@init(classes)
script {
package zinth.accessibility {
    @cinit(constants)
    public interface ISearchableText {
        @inum(54) function get searchText():String;
    }
}
}
